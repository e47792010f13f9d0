#include "io/page_file.h"

#include "base/failure.h"
#include "base/html_text.h"
#include "base/number_text.h"
#include "io/file_output.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>

namespace torvisk {

// The page with its viewer, made from web/ at build time.
extern const unsigned char kPageTemplate[];
extern const std::size_t kPageTemplateSize;
extern const unsigned char kLivePageTemplate[];
extern const std::size_t kLivePageTemplateSize;

namespace {

constexpr std::string_view kTitleMark = "@TORVISK_TITLE@";
constexpr std::string_view kDataMark = "@TORVISK_DATA@";

std::string num(double v) { return FormatDigits(v == 0.0 ? 0.0 : v, 17); }

// The template in order: its text, with the title and the data at their
// marks. False when a write or the data failed.
bool fillTemplate(std::string_view tmpl, const std::string& title,
                  const std::function<bool(const void*, std::size_t)>& put, const std::function<bool()>& writeData) {
  std::size_t at = 0;
  while (at < tmpl.size()) {
    const std::size_t t = tmpl.find(kTitleMark, at), d = tmpl.find(kDataMark, at);
    const std::size_t next = std::min(t, d);
    if (next == std::string_view::npos) return put(tmpl.data() + at, tmpl.size() - at);
    if (!put(tmpl.data() + at, next - at)) return false;
    if (next == t) {
      if (!put(title.data(), title.size())) return false;
      at = next + kTitleMark.size();
    } else {
      if (!writeData()) return false;
      at = next + kDataMark.size();
    }
  }
  return true;
}

}  // namespace

std::size_t PageTemplateSize() { return kPageTemplateSize; }

std::uint64_t PageLengthBound(const PageContent& page, const GltfModel& first) {
  constexpr std::uint64_t kNumber = 24;  // the longest "%.17g"
  const std::uint64_t head = 64 + 3 * kNumber + 40;  // and the parts left out
  // {"w":,"R1":,"H":,"Lav":,"K":,"min":[,,],"max":[,,],"glb":""} and its comma
  const std::uint64_t entry = 64 + 11 * kNumber;
  const std::uint64_t glb = GlbLengthBound(first);
  const std::uint64_t base64 = (glb + 2) / 3 * 4;
  return kPageTemplateSize + HtmlText(page.title).size() + head + page.ropes * (entry + base64);
}

namespace {

// ,"hide":["box",...]: what a page's switches leave out at its start, only
// when something is. The names are kPageHideParts': nothing to escape.
std::string hideEntry(const std::vector<std::string>& hide) {
  if (hide.empty()) return {};
  std::string entry = ",\"hide\":[";
  for (std::size_t k = 0; k < hide.size(); ++k) entry += (k ? ",\"" : "\"") + hide[k] + "\"";
  return entry + "]";
}

}  // namespace

void WritePageFile(const std::string& path, const PageContent& page) {
  const std::string_view tmpl(reinterpret_cast<const char*>(kPageTemplate), kPageTemplateSize);
  OutputFile file;
  file.Open(path);
  const std::string title = HtmlText(page.title);
  // A write that fails is reported by Commit; anything else that stops the
  // page (a rope too big for a .glb) leaves nothing behind.
  bool writeFailed = false;
  const auto put = [&](const void* d, std::size_t n) {
    if (!file.Write(d, n)) writeFailed = true;
    return !writeFailed;
  };
  const auto putText = [&](const std::string& text) { return put(text.data(), text.size()); };
  const auto writeData = [&]() {
    std::string head = "{\"strands\":" + std::to_string(page.rope.strandCount) +
                       ",\"ropeLength\":" + num(page.rope.ropeLength) +
                       ",\"gridDensity\":" + std::to_string(page.rope.gridDensity) + hideEntry(page.hide) +
                       ",\"ropes\":[";
    if (!putText(head)) return false;
    for (std::size_t j = 0; j < page.ropes; ++j) {
      const GltfModel model = page.ropeAt(j);
      double lo[3], hi[3];
      SceneBounds(model, lo, hi);
      const RopeFileNumbers& r = model.numbers;
      const std::string entry = std::string(j ? "," : "") + "{\"w\":" + num(r.rope.w) + ",\"R1\":" + num(r.R1) +
                                ",\"H\":" + num(r.H) + ",\"Lav\":" + num(r.Lav) + ",\"K\":" + num(r.K) +
                                (r.coreDiameter > 0 ? ",\"core\":" + num(r.coreDiameter) : std::string()) +
                                ",\"min\":[" + num(lo[0]) + "," + num(lo[1]) + "," + num(lo[2]) + "],\"max\":[" +
                                num(hi[0]) + "," + num(hi[1]) + "," + num(hi[2]) + "],\"glb\":\"";
      if (!putText(entry)) return false;
      Base64Sink base64(put);
      if (!EmitGlb(model, [&base64](const void* d, std::size_t n) { return base64.Put(d, n); }) ||
          !base64.Finish() || !putText("\"}"))
        return false;
    }
    return putText("]}");
  };
  if (!fillTemplate(tmpl, title, put, writeData) && !writeFailed)
    throw Failure("Cannot save \"" + path + "\": a rope passes the 4 GiB a glTF binary can hold");
  file.Commit();
}

std::size_t LivePageTemplateSize() { return kLivePageTemplateSize; }

void WriteLivePageFile(const std::string& path, const LivePageContent& page) {
  const std::string_view tmpl(reinterpret_cast<const char*>(kLivePageTemplate), kLivePageTemplateSize);
  OutputFile file;
  file.Open(path);
  const auto put = [&](const void* d, std::size_t n) { return file.Write(d, n); };
  // The core: none (no key), a diameter, or "touch".
  const std::string core = page.rope.core.kind == RopeCore::Kind::Touch ? ",\"core\":\"touch\""
                           : HasCore(page.rope.core) ? ",\"core\":" + num(page.rope.core.diameter)
                                                     : std::string();
  // The look is one of a few plain names: nothing in it needs escaping.
  const std::string data = "{\"w\":" + num(page.rope.w) + ",\"strands\":" + std::to_string(page.rope.strandCount) +
                           ",\"ropeLength\":" + num(page.rope.ropeLength) + ",\"gridDensity\":" +
                           std::to_string(page.rope.gridDensity) + core + ",\"look\":\"" + page.look +
                           "\",\"axes\":" + (page.axes ? "true" : "false") + hideEntry(page.hide) + "}";
  fillTemplate(tmpl, HtmlText(page.title), put, [&]() { return put(data.data(), data.size()); });
  file.Commit();
}

}  // namespace torvisk
