#pragma once
// The web pages of `torvisk page`: one self-contained HTML file, opened from
// a folder or an e-mail with no network and no server, in one of two kinds:
//   - a page of frozen ropes: the viewer (three.js and the page's own
//     script, inlined at build time from web/) and the ropes as glTF
//     binaries in base64; one rope, or the ropes of a series with a slider;
//   - a page that computes its ropes: the viewer with the rope model in
//     WebAssembly (web/live.js, web/wasm/), and the inputs of the rope it
//     starts with.
#include "io/gltf_scene.h"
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

// Whole or not at all, through OutputFile. Raises Failure (base/failure.h)
// with a line naming the file.
void WritePageFile(const std::string& path, const PageContent& page);

// The page template's size in bytes: what every page holds besides its ropes.
std::size_t PageTemplateSize();

// The most bytes the page can take, counted from its first rope (every rope
// of a page has the same meshes, only its numbers differ) with every number
// at its longest: the template, the title, and each rope's numbers and
// glTF binary in base64.
std::uint64_t PageLengthBound(const PageContent& page, const GltfModel& first);

// The starting rope of a page that computes its ropes, and how it is seen.
struct LivePageContent {
  std::string title;  // the page's title and heading at the start, plain text
  RopeInputs rope;
  std::string look = "start";  // a name of ViewLookNamed
  bool axes = false;           // the axes and the scale bar shown
  // The props the view leaves out at the start, as PageContent's hide.
  std::vector<std::string> hide;
};
// Whole or not at all, through OutputFile. Raises Failure (base/failure.h)
// with a line naming the file.
void WriteLivePageFile(const std::string& path, const LivePageContent& page);
// The size in bytes of every page that computes its ropes but for its title
// and starting inputs.
std::size_t LivePageTemplateSize();

}  // namespace torvisk
