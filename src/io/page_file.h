#pragma once
// The web page of `torvisk page`: one self-contained HTML file holding the
// viewer (three.js and the page's own script, inlined at build time from
// web/) and the ropes as glTF binaries in base64, so it opens from a folder
// or an e-mail with no network and no server. One rope, or the ropes of a
// series with a slider.
#include "io/gltf_file.h"
#include "model/rope.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace torvisk {

struct PageContent {
  std::string title;  // the page's title and heading, plain text
  // The rope the page shows; a series' ropes share all of it but w.
  RopeInputs rope;
  std::size_t ropes = 1;
  // The props the page's switches leave out when it opens, by the names
  // kPageHideParts gives ("box", "handles", "tip": the cylinder and the
  // arrow), in that order; none by default.
  std::vector<std::string> hide;
  // Builds rope j (0 <= j < ropes) when the page gets to it, so that one
  // rope at a time is held. May throw (TextError, StopRequested): nothing is
  // then written.
  std::function<GltfModel(std::size_t j)> ropeAt;
};

// The props a page can leave out, as its switches name them, and what the
// page command's --hide takes for each: a name, or "props" for all three.
inline constexpr const char* kPageHideParts[] = {"box", "handles", "tip"};

// Whole or not at all, through OutputFile. False with a one-line *error.
bool WritePageFile(const std::string& path, const PageContent& page, std::string* error);

// The page template's size in bytes: what every page holds besides its ropes.
std::size_t PageTemplateSize();

// The most bytes the page can take, counted from its first rope (every rope
// of a page has the same meshes, only its numbers differ) with every number
// at its longest: the template, the title, and each rope's numbers and
// glTF binary in base64.
std::uint64_t PageLengthBound(const PageContent& page, const GltfModel& first);

// & < > " as HTML writes them.
std::string HtmlText(const std::string& text);

}  // namespace torvisk
