// torvisk render: the 3D picture of one w, rendered offscreen into a BMP or
// PNG file, with no window and no X server. Pictures larger than one
// framebuffer are drawn in tiles.
#include "cli/cli_args.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "io/file_output.h"
#include "io/numbers_file.h"
#include "model/helix.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "io/view_file.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr long long kMaxTurn = 1000000;

int badArg(const std::string& text) {
  std::fprintf(stderr, "torvisk render: %s\n", text.c_str());
  return 2;
}

// "DX,DY": one left-button drag in pixels.
bool parseTurn(const std::string& text, std::pair<int, int>& turn) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const auto dx = ArgToInteger(text.substr(0, comma));
  const auto dy = ArgToInteger(text.substr(comma + 1));
  if (!dx || !dy || *dx < -kMaxTurn || *dx > kMaxTurn || *dy < -kMaxTurn || *dy > kMaxTurn) return false;
  turn = {static_cast<int>(*dx), static_cast<int>(*dy)};
  return true;
}

bool endsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".png";
}

// A message from a file's reader, kept to one line.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

int CmdRender(const Args& args) {
  PictureRequest req;
  std::optional<double> w;
  std::string out;
  std::string paramsOut;
  bool transparent = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--quality") {
      req.switches.quality = true;
      continue;
    }
    if (a == "--grid") {
      req.switches.viewGrid = true;
      continue;
    }
    const bool takesValue = a == "--w" || a == "--out" || a == "--size" || a == "--hide" || a == "--rope-length" ||
                            a == "--grid-density" || a == "--turn" ||
                            a == "--background" || a == "--params-out" || a == "--view";
    if (!takesValue) {
      if (a.rfind("--", 0) == 0) return badArg("unknown option '" + a + "'");
      return badArg("unexpected argument '" + a + "'");
    }
    if (i + 1 >= args.size()) return badArg(a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--w") {
      w = ArgToDouble(v);
      if (!w || !(*w > 0.0 && *w < 1.0)) return badArg("--w '" + v + "' is not a number between 0 and 1 (both excluded)");
    } else if (a == "--out") {
      if (v.empty()) return badArg("--out needs a file name");
      out = v;
    } else if (a == "--size") {
      if (!ParsePictureSize(v, req.width, req.height))
        return badArg("--size '" + v + "' is not WIDTHxHEIGHT with sides from 1 to 8192");
    } else if (a == "--hide") {
      if (!ParseHideList(v, req.switches)) return badArg("--hide '" + v + "' is not a list of helix2, tip, line");
    } else if (a == "--rope-length") {
      const auto l = ArgToDouble(v);
      if (!l || *l < kMinRopeLength || *l > kMaxRopeLength)
        return badArg("--rope-length '" + v + "' is not a number from 0.01 to 100000");
      req.ropeLength = *l;
    } else if (a == "--grid-density") {
      const auto g = ArgToInteger(v);
      if (!g || *g < kMinGridDensity || *g > kMaxGridDensity)
        return badArg("--grid-density '" + v + "' is not a whole number from 3 to 1000");
      req.gridDensity = static_cast<int>(*g);
    } else if (a == "--turn") {
      std::pair<int, int> turn;
      if (!parseTurn(v, turn)) return badArg("--turn '" + v + "' is not DX,DY in whole pixels");
      req.turns.push_back(turn);
    } else if (a == "--background") {
      if (v == "white")
        transparent = false;
      else if (v == "transparent")
        transparent = true;
      else
        return badArg("--background '" + v + "' is neither white nor transparent");
    } else if (a == "--params-out") {
      if (v.empty()) return badArg("--params-out needs a file name");
      paramsOut = v;
    } else if (a == "--view") {
      ViewState view;
      std::string error;
      if (!LoadViewFile(v, &view, &error)) return badArg(oneLine(error));
      // The view sets the whole orientation: turns given before it are
      // replaced with it, turns after it turn it further.
      ApplyViewToRequest(view, req);
      req.turns.clear();
      w = req.w;
    }
  }
  if (!w) return badArg("--w is missing");
  if (out.empty()) return badArg("--out is missing");
  if (transparent && !endsWithPng(out))
    return badArg("--background transparent needs a PNG file (--out ending in .png)");
  req.w = *w;
  if (ClampRopeLength(req.ropeLength, req.gridDensity) != req.ropeLength)
    return badArg("--rope-length is too long for the grid density (too many points a strand)");

  std::string error;
  // Where the files go is known before the picture is made.
  if (!CheckOutputPath(out, &error)) return badArg(error);
  if (!paramsOut.empty() && !CheckOutputPath(paramsOut, &error)) return badArg(error);
  if (!paramsOut.empty() && out != "-" && SameFile(out, paramsOut))
    return badArg("--params-out names the same file as --out");
  InstallInterruptHandlers();
  SweepStaleTemporaries(FolderOf(out));
  std::unique_ptr<OffscreenContext> ctx =
      OffscreenContext::CreateForTiles(req.width, req.height, kDefaultTileSide, &error);
  if (!ctx) {
    std::fprintf(stderr, "torvisk render: no offscreen OpenGL context: %s\n", error.c_str());
    return 1;
  }
  HelixState state;
  bool written = false;
  try {
    if (transparent) {
      const RgbaImage image = RenderTransparentPicture(*ctx, req, &state);
      ctx.reset();  // the tile's memory goes before the file's is taken
      written = WritePngRgba(out, image, &error);
    } else {
      const RgbImage image = RenderPictureInTiles(*ctx, req, &state);
      ctx.reset();
      written = WriteImageFile(out, image, &error);
    }
  } catch (const StopRequested&) {
    std::fprintf(stderr, "torvisk render: stopped by signal %d; \"%s\" not written\n", StopSignal(), out.c_str());
    return InterruptedStatus(StopSignal());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torvisk render: cannot render w = %.17g: %s\n", req.w, e.what());
    return 1;
  }
  if (!written) {
    std::fprintf(stderr, "torvisk render: %s\n", error.c_str());
    return StopSignal() != 0 ? InterruptedStatus(StopSignal()) : 1;
  }
  if (!paramsOut.empty()) {
    const std::string csv = PictureParamsCsv(req, state);
    if (!ReplaceFileWith(paramsOut, std::vector<unsigned char>(csv.begin(), csv.end()), &error)) {
      std::fprintf(stderr, "torvisk render: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
