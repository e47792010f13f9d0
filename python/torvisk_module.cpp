// The torvisk Python module: the rope's numbers, centre lines, meshes,
// pictures and chart as Python values and NumPy arrays. Every argument goes
// through the commands' own option takers, so the module accepts what the
// command line accepts and refuses with the same one-line message
// (ValueError); the work is the libraries' own, with the GIL released.
#include "base/constants.h"
#include "base/image.h"
#include "base/stop_request.h"
#include "base/text_error.h"
#include "cli/options.h"
#include "cli/picture_options.h"
#include "figure/chart_figure.h"
#include "io/mesh_file.h"
#include "io/picture_resolution.h"
#include "mesh/tube_mesh.h"
#include "mesh/scene_fit.h"
#include "model/helix.h"
#include "model/rope_numbers.h"
#include "model/strands.h"
#include "render/offscreen.h"
#include "render/picture.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace torvisk {
namespace {

[[noreturn]] void refuse(const std::string& command, const std::string& text) {
  throw py::value_error(RefusalLine(command, text));
}

// Walks args through the table as the command does; ValueError with the
// command's line for the first refusal.
void takeOrRefuse(const CommandOptions& command, const std::vector<std::string>& args) {
  const std::string refusal = FirstRefusal(command, args);
  if (!refusal.empty()) refuse(command.command, refusal);
}

// The text of a number as the command line would be given it: the
// shortest that reads back as the same double.
std::string text(double v) { return NumberText(v); }
std::string text(long long v) { return std::to_string(v); }

// A Python number (int, float, NumPy scalar) as a double; TypeError for
// anything else, a text included.
double numberOf(const py::handle& v, const char* function, const char* name) {
  if (!py::isinstance<py::str>(v) && !py::isinstance<py::bytes>(v) && !py::isinstance<py::bool_>(v)) {
    PyObject* f = PyNumber_Float(v.ptr());
    if (f) {
      const double d = PyFloat_AsDouble(f);
      Py_DECREF(f);
      return d;
    }
    PyErr_Clear();
  }
  throw py::type_error(std::string("torvisk.") + function + ": " + name + " must be a number, not " +
                       std::string(py::str(v.get_type().attr("__name__"))));
}

// A Python number as the text of an option, as the command line writes it:
// whole numbers in full, floats in their shortest exact form (and the
// option then refuses what it does not take, by name).
std::string valueText(const py::handle& v, const char* function, const char* name) {
  if (PyIndex_Check(v.ptr()) && !py::isinstance<py::bool_>(v)) {
    const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
    if (!whole) throw py::error_already_set();
    return py::str(whole);
  }
  return text(numberOf(v, function, name));
}

// The one-line note of a rope shortened to fit its grid density, as a
// warning (the commands print it on standard error).
void warnRopeFit(const std::string& command, double rope, int grid) {
  const std::string note = RopeFitNote(command, rope, grid);
  if (!note.empty() && PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0) throw py::error_already_set();
}

// Runs work on a thread of its own with the GIL released, while this
// thread looks for Ctrl-C every 50 ms. On one, the work is asked to stop
// (the stop request the commands' signals set) and KeyboardInterrupt is
// raised once it has; the request is cleared again, so the module stays
// usable. A stop the work saw from another call's interrupt is raised
// as KeyboardInterrupt too.
template <class F>
auto interruptible(const std::string& command, F work) -> decltype(work()) {
  using Result = decltype(work());
  std::optional<Result> result;
  std::exception_ptr failure;
  bool stopped = false;
  std::unique_ptr<py::error_already_set> interrupt;
  {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    auto body = [&] {
      try {
        result.emplace(work());
      } catch (const StopRequested&) {
        stopped = true;
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_all();
    };
    py::gil_scoped_release release;
    std::thread worker;
    try {
      worker = std::thread(body);
    } catch (const std::system_error&) {
      body();  // no thread to be had: the work here, without Ctrl-C
    }
    if (worker.joinable()) {
      std::unique_lock<std::mutex> lock(m);
      while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
        if (interrupt) continue;
        lock.unlock();
        {
          py::gil_scoped_acquire acquire;
          if (PyErr_CheckSignals() != 0) {
            interrupt = std::make_unique<py::error_already_set>();
            RequestStop(SIGINT);
          }
        }
        lock.lock();
      }
      lock.unlock();
      worker.join();
    }
  }
  if (interrupt) {
    ClearStopRequest();
    // Ctrl-C that stopped the work says so; one that came as the work ended,
    // or another exception a signal handler raised, goes on as it is.
    if (!(interrupt->matches(PyExc_KeyboardInterrupt) && (stopped || !result))) throw *interrupt;
    interrupt.reset();
    stopped = true;
  }
  if (stopped) {
    PyErr_SetString(PyExc_KeyboardInterrupt, ("torvisk " + command + ": stopped by the interrupt").c_str());
    throw py::error_already_set();
  }
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// What a failed computation says, as the command reports it.
[[noreturn]] void fail(const std::string& command, const std::string& what) {
  throw std::runtime_error("torvisk " + command + ": " + what);
}

// A NumPy array that owns the vector it shows.
template <class T>
py::array_t<T> arrayOwning(std::vector<T>&& data, std::vector<py::ssize_t> shape) {
  auto* held = new std::vector<T>(std::move(data));
  py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(shape, held->data(), owner);
}

// ---------------------------------------------------------------- parameters

struct SamplingArgs {
  int strands = 2;
  double rope = 40.0;
  int grid = 40;
};

// The sampling options every rope command shares, walked by the table of
// `command` (params, mesh): --strands, --rope-length, --grid-density.
void takeSampling(const std::string& command, long long strands, double rope, long long grid, SamplingArgs& out,
                  std::vector<Option> more = {}, std::vector<std::string> moreArgs = {}) {
  CommandOptions table;
  table.command = command;
  table.options = {{"--strands", "N", "", WholeFrom(out.strands, kMinStrandCount, kMaxStrandCount)},
                   RopeLengthOption(out.rope), GridDensityOption(out.grid)};
  for (Option& o : more) table.options.push_back(std::move(o));
  std::vector<std::string> args = {"--strands", text(strands), "--rope-length", text(rope), "--grid-density",
                                   text(grid)};
  for (std::string& a : moreArgs) args.push_back(std::move(a));
  takeOrRefuse(table, args);
}

// The w of params (an operand there): ValueError with its line when it is
// outside (0, 1).
void checkParamsW(double w) {
  double taken = 0;
  CommandOptions table;
  table.command = "params";
  table.operandName = "w";
  table.takeOperand = NumberBetween(taken, 0.0, 1.0);
  takeOrRefuse(table, {"--", text(w)});
}

constexpr const char* kDerivedKeys[] = {"pitch_angle_deg", "torsion", "packing", "rope_diameter",
                                        "turns_per_length"};

// One row of params: w as used, R1, R2, H, Lav, K, points, and the five
// derived numbers.
struct ParamsRow {
  double v[6];
  std::int32_t points;
  double derived[5];
};

ParamsRow paramsRow(double w, const SamplingArgs& a) {
  HelixState s;
  s.w = w;
  s.StrandCount = a.strands;
  ComputeRopeParameters(s);
  ParamsRow row{};
  const double lav = AverageLength(s.R1, s.R2, s.H);
  const double k = Curvature(s.R1, s.H);
  SetSamplingInputs(s, a.rope, a.grid);
  row.v[0] = s.w;
  row.v[1] = s.R1;
  row.v[2] = s.R2;
  row.v[3] = s.H;
  row.v[4] = lav;
  row.v[5] = k;
  row.points = RopePointCount(s);
  const DerivedQuantities d = DeriveQuantities(a.strands, w, StrandParameters{s.R1, s.H, lav, k});
  row.derived[0] = d.pitchAngleDeg;
  row.derived[1] = d.torsion;
  row.derived[2] = d.packing;
  row.derived[3] = d.ropeDiameter;
  row.derived[4] = d.turnsPerLength;
  return row;
}

constexpr const char* kRowKeys[] = {"w", "R1", "R2", "H", "Lav", "K"};

py::object parameters(const py::object& w, long long strands, bool derived, double rope, long long grid) {
  SamplingArgs a;
  takeSampling("params", strands, rope, grid, a);
  warnRopeFit("params", a.rope, a.grid);
  const bool many = py::isinstance<py::array>(w) || py::isinstance<py::list>(w) || py::isinstance<py::tuple>(w);
  py::dict out;
  if (!many) {
    const double wv = numberOf(w, "parameters", "w");
    checkParamsW(wv);
    ParamsRow row;
    try {
      row = paramsRow(wv, a);
    } catch (const TextError& e) {
      fail("params", e.what());
    }
    for (int i = 0; i < 6; ++i) out[kRowKeys[i]] = row.v[i];
    out["points"] = row.points;
    out["strands"] = a.strands;
    if (derived)
      for (int i = 0; i < 5; ++i) out[kDerivedKeys[i]] = row.derived[i];
    return out;
  }
  const auto ws = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(w);
  if (!ws) throw py::type_error("torvisk.parameters: w is neither a number nor an array of numbers");
  const std::vector<py::ssize_t> shape(ws.shape(), ws.shape() + ws.ndim());
  const std::size_t n = static_cast<std::size_t>(ws.size());
  const double* in = ws.data();
  for (std::size_t i = 0; i < n; ++i)
    if (!(in[i] > 0.0 && in[i] < 1.0)) checkParamsW(in[i]);
  std::vector<std::vector<double>> cols(11, std::vector<double>(n));
  std::vector<std::int32_t> points(n);
  std::string error;
  {
    py::gil_scoped_release release;
    // A few threads over slices of the array; each row is independent.
    const std::size_t threads =
        std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), n / 20000), 1, 64);
    std::mutex m;
    auto slice = [&](std::size_t from, std::size_t to) {
      try {
        for (std::size_t i = from; i < to; ++i) {
          const ParamsRow row = paramsRow(in[i], a);
          for (int c = 0; c < 6; ++c) cols[static_cast<std::size_t>(c)][i] = row.v[c];
          for (int c = 0; c < 5; ++c) cols[static_cast<std::size_t>(6 + c)][i] = row.derived[c];
          points[i] = row.points;
        }
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(m);
        if (error.empty()) error = e.what();
      }
    };
    std::vector<std::thread> pool;
    const std::size_t step = (n + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        pool.emplace_back(slice, std::min(n, t * step), std::min(n, (t + 1) * step));
      } catch (const std::system_error&) {
        slice(std::min(n, t * step), std::min(n, (t + 1) * step));
      }
    }
    slice(0, std::min(n, step));
    for (std::thread& t : pool) t.join();
  }
  if (!error.empty()) fail("params", error);
  for (int c = 0; c < 6; ++c) out[kRowKeys[c]] = arrayOwning(std::move(cols[static_cast<std::size_t>(c)]), shape);
  out["points"] = arrayOwning(std::move(points), shape);
  out["strands"] = a.strands;
  if (derived)
    for (int c = 0; c < 5; ++c)
      out[kDerivedKeys[c]] = arrayOwning(std::move(cols[static_cast<std::size_t>(6 + c)]), shape);
  return out;
}

// ------------------------------------------------------------------- optimum

py::object optimum(const std::string& quantity, long long strands) {
  int n = 2;
  CommandOptions table;
  table.command = "optimum";
  table.options = {{"--strands", "N", "", WholeFrom(n, kMinStrandCount, kMaxStrandCount)}};
  takeOrRefuse(table, {"--strands", text(strands)});
  const std::optional<RopeQuantity> q = RopeQuantityFromName(quantity);
  if (!q) {
    std::string names;
    for (RopeQuantity each : kRopeQuantities) names += (names.empty() ? "" : ", ") + std::string(RopeQuantityName(each));
    refuse("optimum", "quantity '" + quantity + "' is none of " + names);
  }
  std::optional<RopeNumbers> row;
  {
    py::gil_scoped_release release;
    row = SpecialRope(*q, n);
  }
  if (!row) return py::none();
  py::dict out;
  out["strands"] = n;
  out["quantity"] = std::string(RopeQuantityName(*q));
  out["w"] = row->w;
  out["R1"] = row->p.R1;
  out["H"] = row->p.H;
  out["Lav"] = row->p.Lav;
  out["K"] = row->p.K;
  out["torsion"] = row->d.torsion;
  out["packing"] = row->d.packing;
  out["pitch_angle_deg"] = row->d.pitchAngleDeg;
  return out;
}

// ------------------------------------------------------- centre lines, mesh

// The rope of mesh's --w, --strands, --rope-length and --grid-density,
// sampled.
void sampledRope(double w, const SamplingArgs& a, HelixState& s) {
  s.w = w;
  s.StrandCount = a.strands;
  ComputeRopeParameters(s);
  SetSamplingInputs(s, a.rope, a.grid);
  SampleRope(s);
}

SamplingArgs takeMeshArgs(double w, long long strands, double rope, long long grid, double* scale,
                          double* wOut) {
  SamplingArgs a;
  std::vector<Option> more;
  std::vector<std::string> moreArgs = {"--w", text(w)};
  more.push_back({"--w", "W", "", NumberBetween(*wOut, 0.0, 1.0)});
  if (scale) {
    more.push_back(MeshScaleOption(*scale));
    moreArgs.push_back("--scale");
    moreArgs.push_back(text(*scale));
  }
  takeSampling("mesh", strands, rope, grid, a, std::move(more), std::move(moreArgs));
  warnRopeFit("mesh", a.rope, a.grid);
  return a;
}

py::array_t<double> centreLines(double w, long long strands, double rope, long long grid) {
  double wv = 0;
  const SamplingArgs a = takeMeshArgs(w, strands, rope, grid, nullptr, &wv);
  auto lines = interruptible("mesh", [&] {
    HelixState s;
    try {
      sampledRope(wv, a, s);
    } catch (const TextError& e) {
      fail("mesh", e.what());
    }
    const int n = SampledStrandCount(s);
    const std::size_t count = static_cast<std::size_t>(s.Helix1Count);
    std::vector<double> xyz(static_cast<std::size_t>(n) * count * 3);
    for (int k = 0; k < n; ++k) {
      const SampledStrand strand = StrandAt(s, k);
      if (static_cast<std::size_t>(strand.count) != count) fail("mesh", "the strands have different point counts");
      double* to = xyz.data() + static_cast<std::size_t>(k) * count * 3;
      for (std::size_t i = 0; i < count; ++i) {
        to[3 * i] = strand.points[i].x;
        to[3 * i + 1] = strand.points[i].y;
        to[3 * i + 2] = strand.points[i].z;
      }
    }
    return std::make_pair(std::move(xyz), std::vector<py::ssize_t>{n, static_cast<py::ssize_t>(count), 3});
  });
  return arrayOwning(std::move(lines.first), lines.second);
}

py::tuple mesh(double w, long long strands, double rope, long long grid, double scale, bool allowOpen) {
  double wv = 0;
  double scaleTaken = scale;
  const SamplingArgs a = takeMeshArgs(w, strands, rope, grid, &scaleTaken, &wv);
  std::string refusal;
  auto built = interruptible("mesh", [&] {
    HelixState s;
    TriangleMesh m;
    try {
      sampledRope(wv, a, s);
      m = BuildRopeMesh(s);
    } catch (const TextError& e) {
      fail("mesh", e.what());
    }
    const MeshCheck check = CheckMesh(m);
    if (!MeshKeepsItsShape(m, scaleTaken, &refusal)) return std::make_pair(std::vector<double>{}, std::vector<std::int32_t>{});
    if (!check.closed && !allowOpen) fail("mesh", "the mesh is not closed (allow_open=True returns it all the same)");
    std::vector<double> xyz(m.vertices.size() * 3);
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
      xyz[3 * i] = m.vertices[i].x * scaleTaken;
      xyz[3 * i + 1] = m.vertices[i].y * scaleTaken;
      xyz[3 * i + 2] = m.vertices[i].z * scaleTaken;
    }
    std::vector<std::int32_t> faces(m.triangles.size() * 3);
    for (std::size_t i = 0; i < m.triangles.size(); ++i)
      for (std::size_t c = 0; c < 3; ++c) faces[3 * i + c] = static_cast<std::int32_t>(m.triangles[i][c]);
    return std::make_pair(std::move(xyz), std::move(faces));
  });
  if (!refusal.empty()) refuse("mesh", refusal);
  const py::ssize_t v = static_cast<py::ssize_t>(built.first.size() / 3);
  const py::ssize_t f = static_cast<py::ssize_t>(built.second.size() / 3);
  return py::make_tuple(arrayOwning(std::move(built.first), {v, 3}), arrayOwning(std::move(built.second), {f, 3}));
}

// -------------------------------------------------------------------- render

// A pair (a, b) as the command line writes it: "a<sep>b"; anything else as
// str() gives it, for the option to refuse.
std::string pairText(const py::handle& v, const char* sep, const char* function, const char* name) {
  if (!py::isinstance<py::tuple>(v) && !py::isinstance<py::list>(v) && !py::isinstance<py::array>(v))
    throw py::type_error(std::string("torvisk.") + function + ": " + name + " must be a pair of whole numbers");
  const py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
  std::string out;
  for (std::size_t i = 0; i < py::len(seq); ++i) out += (i ? sep : "") + valueText(seq[i], function, name);
  return out;
}

py::array render(const py::object& w, const py::object& size, bool quality, bool grid, const py::object& hide,
                 long long strands, double rope, long long gridDensity, const py::object& turns,
                 const py::object& view, const std::string& background, bool fit, const std::string& look) {
  PictureOptions pic;
  CommandOptions table;
  table.command = "render";
  double wTaken = 0;
  const TakeValue takeW = NumberBetween(wTaken, 0.0, 1.0);
  table.options.push_back({"--w", "W", "", [&](const std::string& name, const std::string& v) {
                             std::string refusal = takeW(name, v);
                             if (refusal.empty()) pic.w = wTaken;
                             return refusal;
                           }});
  AddPictureOptions(table.options, pic);
  table.options.push_back(TurnOption(pic.request));
  // In the order the command reads them: a view file first, then what
  // differs from the defaults.
  std::vector<std::string> args;
  if (!view.is_none()) args.insert(args.end(), {"--view", py::str(py::module_::import("os").attr("fspath")(view))});
  if (!w.is_none()) args.insert(args.end(), {"--w", text(numberOf(w, "render", "w"))});
  const std::string sizeText = pairText(size, "x", "render", "size");
  if (sizeText != "249x481") args.insert(args.end(), {"--size", sizeText});
  if (quality) args.push_back("--quality");
  if (grid) args.push_back("--grid");
  std::string hideText;
  if (py::isinstance<py::str>(hide)) {
    hideText = hide.cast<std::string>();
  } else {
    for (const py::handle item : hide) hideText += (hideText.empty() ? "" : ",") + std::string(py::str(item));
  }
  if (!hideText.empty()) args.insert(args.end(), {"--hide", hideText});
  if (strands != 2) args.insert(args.end(), {"--strands", text(strands)});
  if (rope != 40.0) args.insert(args.end(), {"--rope-length", text(rope)});
  if (gridDensity != 40) args.insert(args.end(), {"--grid-density", text(gridDensity)});
  if (background != "white") args.insert(args.end(), {"--background", background});
  if (fit) args.push_back("--fit");
  if (look != "start") args.insert(args.end(), {"--look", look});
  for (const py::handle turn : turns) args.insert(args.end(), {"--turn", pairText(turn, ",", "render", "turns")});
  takeOrRefuse(table, args);
  if (!pic.w) refuse("render", "--w is missing");

  PictureRequest req = pic.request;
  req.w = *pic.w;
  warnRopeFit("render", req.ropeLength, req.gridDensity);
  req.ropeLength = ClampRopeLength(req.ropeLength, req.gridDensity);
  const bool transparent = pic.transparent;
  const std::string wText = text(req.w);
  auto picture = interruptible("render", [&] {
    std::string error;
    std::vector<unsigned char> bytes;
    try {
      if (req.framing.fit) FitRequest(req);
      std::unique_ptr<OffscreenContext> ctx =
          OffscreenContext::CreateForTiles(req.width, req.height, kDefaultTileSide, &error);
      if (!ctx) fail("render", "no offscreen OpenGL context: " + error);
      if (transparent)
        bytes = std::move(RenderTransparentPicture(*ctx, req).rgba);
      else
        bytes = std::move(RenderPictureInTiles(*ctx, req).rgb);
    } catch (const StopRequested&) {
      throw;
    } catch (const std::bad_alloc&) {
      fail("render", "not enough memory to render w = " + wText);
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()).rfind("torvisk ", 0) == 0) throw;
      fail("render", "cannot render w = " + wText + ": " + e.what());
    } catch (const std::exception& e) {
      fail("render", "cannot render w = " + wText + ": " + e.what());
    }
    return bytes;
  });
  return arrayOwning(std::move(picture), {req.height, req.width, transparent ? 4 : 3});
}

// --------------------------------------------------------------------- chart

py::bytes chart(long long strands, const py::object& w, const std::string& format, const py::object& size,
                bool values, const py::object& dpi) {
  ChartFigure figure;
  int dpiTaken = 0;
  CommandOptions table;
  table.command = "chart";
  AddChartOptions(table.options, figure, dpiTaken);
  std::vector<std::string> args = {"--strands", text(strands)};
  if (!w.is_none()) args.insert(args.end(), {"--w", text(numberOf(w, "chart", "w"))});
  if (!size.is_none()) args.insert(args.end(), {"--size", pairText(size, "x", "chart", "size")});
  if (values) args.push_back("--values");
  if (!dpi.is_none()) args.insert(args.end(), {"--dpi", valueText(dpi, "chart", "dpi")});
  takeOrRefuse(table, args);
  FigureFormat f = FigureFormat::Svg;
  if (format == "svg")
    f = FigureFormat::Svg;
  else if (format == "pdf")
    f = FigureFormat::Pdf;
  else if (format == "png")
    f = FigureFormat::Png;
  else
    refuse("chart", "format '" + format + "' is none of svg, pdf, png");
  if (figure.showValues && !figure.w) refuse("chart", "values=True needs w: the values are the markers'");
  if (dpiTaken != 0 && f != FigureFormat::Png)
    refuse("chart", "dpi needs format png: SVG and PDF sizes are in points");
  std::vector<unsigned char> bytes = interruptible("chart", [&] {
    try {
      return DrawChartFigure(figure, f, dpiTaken);
    } catch (const StopRequested&) {
      throw;
    } catch (const std::runtime_error& e) {
      fail("chart", e.what());
    }
  });
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace
}  // namespace torvisk

namespace torvisk {
namespace {

// A docstring with the limits filled in from the constants the takers
// check against; kept for the module's lifetime.
const char* doc(const std::string& text) {
  static std::vector<std::unique_ptr<std::string>> kept;
  const std::pair<const char*, std::string> limits[] = {
      {"{STRANDS}", std::to_string(kMinStrandCount) + " to " + std::to_string(kMaxStrandCount)},
      {"{GRID}", std::to_string(kMinGridDensity) + " to " + std::to_string(kMaxGridDensity)},
      {"{ROPE}", NumberText(kMinRopeLength) + " to " + NumberText(kMaxRopeLength)},
      {"{SIDES}", std::to_string(kMinPictureSide) + " to " + std::to_string(kMaxPictureSide)},
      {"{TURN}", std::to_string(kMaxTurn)},
      {"{SCALE}", NumberText(kMaxMeshScale)},
      {"{FIGURE}", std::to_string(kMaxFigureSide)},
      {"{DPI}", std::to_string(kMinDpi) + " to " + std::to_string(kMaxDpi)},
  };
  std::string out = text;
  for (const auto& [token, value] : limits)
    for (std::size_t at; (at = out.find(token)) != std::string::npos;) out.replace(at, std::strlen(token), value);
  kept.push_back(std::make_unique<std::string>(std::move(out)));
  return kept.back()->c_str();
}

}  // namespace
}  // namespace torvisk

PYBIND11_MODULE(_torvisk, m) {
  using namespace torvisk;
  using py::arg;
  m.doc() =
      "Close-packed helical ropes: tubes of diameter 1 wound about a common axis, just touching.\n\n"
      "The same numbers, meshes and pictures as the torvisk commands, as Python values and NumPy\n"
      "arrays. Bad values raise ValueError with the command line's one-line message.";
  m.attr("__version__") = TORVISK_VERSION;

  m.def("parameters", &parameters, arg("w"), arg("strands") = 2, arg("derived") = false,
        arg("rope_length") = 40.0, arg("grid_density") = 40,
        doc(R"(The helix parameters of the rope at shape ratio w, as `torvisk params` prints them.

w            the shape ratio H/Lav, between 0 and 1 (both excluded); a float, or an array
             (or list) of them, which gives arrays of the same shape, computed in C++
strands      strands of the rope, {STRANDS}
derived      add pitch_angle_deg (asin w in degrees), torsion (h / (R1^2 + h^2), h = H / 2pi),
             packing (n / (4 w (R1 + 1/2)^2)), rope_diameter (2 R1 + 1) and turns_per_length (1 / H)
rope_length  the rope length the points are counted for, {ROPE} (shortened, with a
             warning, to what the grid density allows)
grid_density tube sides, {GRID}

Returns a dict with w, R1, R2, H, Lav, K, points (the points of each strand) and strands,
and the derived numbers when asked.)"));

  m.def("optimum", &optimum, arg("quantity"), arg("strands") = 2,
        doc(R"(The special rope where a quantity is at its best over 0 < w < 1, as `torvisk optimum` gives it.

quantity  "min_Lav" (least length per turn), "max_K" (largest curvature), "max_torsion" or
          "max_packing"
strands   strands of the rope, {STRANDS}

Returns a dict with strands, quantity, w, R1, H, Lav, K, torsion, packing and pitch_angle_deg,
or None when the quantity has no optimum inside 0 < w < 1 (the packing of 6 strands and more).)"));

  m.def("centre_lines", &centreLines, arg("w"), arg("strands") = 2, arg("rope_length") = 40.0,
        arg("grid_density") = 40,
        doc(R"(The sampled centre lines the pictures and meshes are built from.

w            the shape ratio, between 0 and 1 (both excluded)
strands      strands of the rope, {STRANDS}
rope_length  the length of all strands together, {ROPE} (shortened, with a warning, to
             what the grid density allows)
grid_density tube sides, {GRID}; the points of a strand grow with it

Returns a float64 array of shape (strands, points, 3): x, y, z of each point of each strand.)"));

  m.def("mesh", &mesh, arg("w"), arg("strands") = 2, arg("rope_length") = 40.0, arg("grid_density") = 40,
        arg("scale") = 1.0, arg("allow_open") = false,
        doc(R"(Every strand as a closed tube with capped ends, the triangles `torvisk mesh` writes.

w            the shape ratio, between 0 and 1 (both excluded)
strands      strands of the rope, {STRANDS}
rope_length  {ROPE} (shortened, with a warning, to what the grid density allows)
grid_density tube sides, {GRID}
scale        the tube diameter in the returned units, above 0 up to {SCALE}
allow_open   return the mesh even when it is not closed (RuntimeError otherwise)

Returns (vertices, faces): float64 (V, 3) and int32 (F, 3), each face counter-clockwise seen
from outside.)"));

  m.def("render", &render, arg("w"), arg("size") = py::make_tuple(249, 481), arg("quality") = false,
        arg("grid") = false, arg("hide") = py::tuple(), arg("strands") = 2, arg("rope_length") = 40.0,
        arg("grid_density") = 40, arg("turns") = py::tuple(), arg("view") = py::none(),
        arg("background") = "white", arg("fit") = false, arg("look") = "start",
        doc(R"(The 3D picture of the rope, byte for byte the one `torvisk render` writes with the same options.

w            the shape ratio, between 0 and 1 (both excluded); None takes the view file's
size         (width, height) in pixels, each {SIDES}
quality      anti-aliased picture (25 passes)
grid         wire-frame grid
hide         parts to hide: any of "helix2", "tip", "line" (a sequence, or one comma-separated str)
strands      strands of the rope, {STRANDS}
rope_length  {ROPE} (shortened, with a warning, to what the grid density allows)
grid_density tube sides, {GRID}
turns        drags of the view, each (dx, dy) in whole pixels from -{TURN} to {TURN}, in order
view         a view file (saved by the window or by render --view-out): its settings are the
             start, and every other argument that differs from its default changes them
background   "white", or "transparent" for RGBA with the scene's coverage as alpha
fit          one scale on both axes, the whole scene centred and filling the picture
look         the orientation: "start", "side", "end" or "oblique"

Drawn offscreen (no display needed) with the GIL released; Ctrl-C stops it with
KeyboardInterrupt. Returns a uint8 array (height, width, 3), or (height, width, 4) with a
transparent background, top row first.)"));

  m.def("chart", &chart, arg("strands") = 2, arg("w") = py::none(), arg("format") = "svg",
        arg("size") = py::none(), arg("values") = false, arg("dpi") = py::none(),
        doc(R"(The parameter chart (R, H, Lav and K against w) as a figure file's bytes, as `torvisk chart` draws it.

strands  strands of the rope, {STRANDS}
w        where to put the markers, between 0 and 1 (both excluded); None for none
format   "svg", "pdf" or "png"
size     (width, height): points for SVG and PDF, pixels for PNG, each 1 to {FIGURE}; None for 301x300
values   print each marker's value beside it (needs w)
dpi      resolution written into a PNG, {DPI} dots per inch; None for none)"));
}
