// The torvisk Python module: the rope's numbers, centre lines, meshes,
// pictures and chart as Python values and NumPy arrays. Each function reads
// its arguments as Python values into the libraries' own values (the rope
// as RopeInputs, a picture as a PictureRequest), checks them with the
// libraries' own checks and words a refusal in Python's terms, naming the
// function and the argument (ValueError; TypeError for a value of the wrong
// kind). The work is the libraries' own, with the GIL released and Ctrl-C
// watched for. The package's Python files (python/torvisk) wrap these
// functions with signatures, the Rope value and the notebooks' displays.
#include "base/constants.h"
#include "base/failure.h"
#include "base/image.h"
#include "base/number_text.h"
#include "base/stop_request.h"
#include "figure/chart_figure.h"
#include "base/worker_processes.h"
#include "io/image_file.h"
#include "io/mesh_file.h"
#include "io/picture_resolution.h"
#include "io/view_file.h"
#include "mesh/rope_scene.h"
#include "mesh/scene_fit.h"
#include "mesh/tube_mesh.h"
#include "model/helix.h"
#include "model/picture_settings.h"
#include "model/rope.h"
#include "model/rope_numbers.h"
#include "model/strands.h"
#include "model/view_framing.h"
#include "rope_files.h"
#include "render/offscreen.h"
#include "render/picture.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace torvisk {
namespace {


// What a call raises, already worded: the work on its own thread throws it,
// and the module's translator hands it to Python as it stands.
struct PythonError {
  PyObject* type;
  std::string text;
};

// A limit in Python's words, after "is not": "between 0 and 1 (both
// excluded)", "between 0.01 and 100000", "a whole number from 2 to 8",
// "above 0 and at most 1000000".
std::string limitWords(const ValueLimit& l) {
  const std::string lo = ShortestText(l.lo), hi = ShortestText(l.hi);
  if (l.whole) return "a whole number from " + lo + " to " + hi;
  if (l.loExcluded && l.hiExcluded) return "between " + lo + " and " + hi + " (both excluded)";
  if (l.loExcluded) return "above " + lo + " and at most " + hi;
  if (l.hiExcluded) return "from " + lo + " up to " + hi + " (excluded)";
  return "between " + lo + " and " + hi;
}

// One call of a module function: its name for the messages, "render()".
class Call {
 public:
  explicit Call(const char* function) : prefix_(std::string(function) + "(): ") {}
  const std::string& Prefix() const { return prefix_; }
  [[noreturn]] void Raise(PyObject* type, const std::string& text) const { throw PythonError{type, prefix_ + text}; }
  [[noreturn]] void Refuse(const std::string& text) const { Raise(PyExc_ValueError, text); }
  [[noreturn]] void WrongType(const std::string& arg, const std::string& what, const py::handle& v) const {
    Raise(PyExc_TypeError,
          arg + " must be " + what + ", not " + std::string(py::str(v.get_type().attr("__name__"))));
  }
  [[noreturn]] void Fail(const std::string& text) const { Raise(PyExc_RuntimeError, text); }
  // "arg=value is not ..." for a value outside its limit.
  [[noreturn]] void Outside(const std::string& argAndValue, const ValueLimit& limit) const {
    Refuse(argAndValue + " is not " + limitWords(limit));
  }

 private:
  std::string prefix_;
};

std::string shown(const py::handle& v) { return py::repr(v); }

// A file name as Python's own file functions take one: a str (encoded as
// the file system's names are, os.fsencode), bytes as they are, or an
// os.PathLike giving either; TypeError for anything else. A NUL would end
// the name where the file system reads it, so it is refused (ValueError).
std::string pathArg(const Call& c, const std::string& arg, const py::handle& v) {
  PyObject* fs = PyOS_FSPath(v.ptr());
  if (!fs) {
    PyErr_Clear();
    c.WrongType(arg, "a str, bytes or os.PathLike", v);
  }
  py::object path = py::reinterpret_steal<py::object>(fs);
  const py::object given = path;  // as the caller's name, in messages
  if (PyUnicode_Check(path.ptr())) {
    PyObject* encoded = PyUnicode_EncodeFSDefault(path.ptr());
    if (!encoded) throw py::error_already_set();
    path = py::reinterpret_steal<py::object>(encoded);
  }
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(path.ptr(), &data, &size) != 0) throw py::error_already_set();
  std::string name(data, static_cast<std::size_t>(size));
  if (name.find('\0') != std::string::npos)
    c.Refuse(arg + "=" + shown(given) + " holds a NUL character, which no file name can hold");
  return name;
}

bool isNumber(const py::handle& v) {
  return !py::isinstance<py::str>(v) && !py::isinstance<py::bytes>(v) && !py::isinstance<py::bool_>(v) &&
         PyNumber_Check(v.ptr());
}

// A Python number (int, float, NumPy scalar) as a double; TypeError for
// anything else, a text or a bool included.
double number(const Call& c, const std::string& arg, const py::handle& v) {
  if (isNumber(v)) {
    PyObject* f = PyNumber_Float(v.ptr());
    if (f) {
      const double d = PyFloat_AsDouble(f);
      Py_DECREF(f);
      return d;
    }
    PyErr_Clear();
  }
  c.WrongType(arg, "a number", v);
}

// A Python whole number (int, NumPy integer) as a double (exact within the
// limits that matter, infinite where it is too large for one); TypeError
// for anything else, a float included.
double whole(const Call& c, const std::string& arg, const py::handle& v) {
  if (PyIndex_Check(v.ptr()) && !py::isinstance<py::bool_>(v)) {
    const py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
    if (!n) throw py::error_already_set();
    const double d = PyLong_AsDouble(n.ptr());
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return py::cast<bool>(n.attr("__gt__")(0)) ? HUGE_VAL : -HUGE_VAL;
    }
    return d;
  }
  c.WrongType(arg, "a whole number", v);
}

// The argument's value under limit: read as its kind (whole or not) and
// checked; ValueError naming it and its value when outside.
double limited(const Call& c, const std::string& arg, const py::handle& v, const ValueLimit& limit) {
  const double d = limit.whole ? whole(c, arg, v) : number(c, arg, v);
  if (!limit.Holds(d)) c.Outside(arg + "=" + shown(v), limit);
  return d;
}

// A field of the rope from its argument of the same name, through the
// rope's own check.
void takeRope(const Call& c, RopeInputs& rope, RopeField field, const py::handle& v) {
  const RopeFieldInfo& f = RopeFieldOf(field);
  const double d = f.limit.whole ? whole(c, f.name, v) : number(c, f.name, v);
  if (const auto fault = CheckRopeField(field, d)) c.Outside(std::string(f.name) + "=" + shown(v), fault->limit);
  f.set(rope, d);
}

// The rope of the arguments strands, rope_length and grid_density (and w
// when given), each checked.
RopeInputs ropeOf(const Call& c, const py::handle& w, const py::handle& strands, const py::handle& rope,
                  const py::handle& grid) {
  RopeInputs r;
  if (w) takeRope(c, r, RopeField::W, w);
  takeRope(c, r, RopeField::Strands, strands);
  takeRope(c, r, RopeField::RopeLength, rope);
  takeRope(c, r, RopeField::GridDensity, grid);
  return r;
}

// The rope's core from its argument: None for none, "touch", or a
// diameter through the core's own limit; then whether the rope can have it
// at each of ws (its own w when ws is empty).
void takeCore(const Call& c, RopeInputs& r, const py::handle& core) {
  if (core.is_none()) {
    r.core = {};
    return;
  }
  if (py::isinstance<py::str>(core)) {
    if (py::cast<std::string>(core) != "touch")
      c.Refuse("core=" + shown(core) + " is neither a diameter " + limitWords(kCoreDiameterLimit) + " nor 'touch'");
    r.core = {RopeCore::Kind::Touch, 0.0};
    return;
  }
  if (!isNumber(core)) c.WrongType("core", "a number, 'touch' or None", core);
  const double d = limited(c, "core", core, kCoreDiameterLimit);
  r.core = {RopeCore::Kind::Diameter, d};
}
void coreFits(const Call& c, RopeInputs r, const py::handle& core, const std::vector<double>& ws = {}) {
  for (std::size_t i = 0; i < std::max<std::size_t>(ws.size(), 1); ++i) {
    if (!ws.empty()) r.w = ws[i];
    if (const std::optional<std::string> misfit = CoreMisfit(r)) c.Refuse("core=" + shown(core) + ": " + *misfit);
  }
}

// A rope too long for its grid density is made shorter (UsedRopeLength):
// a warning says so, as the commands say it on standard error.
RopeInputs fittedRope(const Call& c, RopeInputs r) {
  const double used = UsedRopeLength(r);
  if (used == r.ropeLength) return r;
  char text[300];
  std::snprintf(text, sizeof text,
                "is too long for grid_density=%d (at most %d points a strand and %lld points times density); "
                "using %s",
                r.gridDensity, kMaxStrandPoints, static_cast<long long>(kMaxStrandQuads), ShortestText(used).c_str());
  const std::string note = c.Prefix() + "rope_length=" + ShortestText(r.ropeLength) + " " + text;
  if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0) throw py::error_already_set();
  r.ropeLength = used;
  return r;
}

// Runs work on a thread of its own with the GIL released, while this
// thread looks for Ctrl-C every 50 ms. On one, the work is asked to stop
// (the stop request the commands' signals set) and KeyboardInterrupt is
// raised once it has; the request is cleared again, so the module stays
// usable. A stop the work saw from another call's interrupt is raised
// as KeyboardInterrupt too. Whatever else the work throws goes on as it
// is: a PythonError as worded, a library's exception as RuntimeError.
template <class F>
auto interruptible(const Call& call, F work) -> decltype(work()) {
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
  if (stopped) call.Raise(PyExc_KeyboardInterrupt, "stopped by the interrupt");
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const PythonError&) {
      throw;
    } catch (const std::bad_alloc&) {
      call.Raise(PyExc_MemoryError, "not enough memory");
    } catch (const std::exception& e) {
      call.Fail(e.what());
    }
  }
  return std::move(*result);
}

// A NumPy array that owns the vector it shows.
template <class T>
py::array_t<T> arrayOwning(std::vector<T>&& data, std::vector<py::ssize_t> shape) {
  // The vector moves to the heap and the capsule becomes the array's base object, so NumPy shows
  // the vector's memory without a copy and the vector is deleted when the last array or view on it
  // goes. The product of shape must equal the vector's size. Creates Python objects, so the GIL
  // must be held.
  auto* held = new std::vector<T>(std::move(data));
  py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(shape, held->data(), owner);
}

// The same for a buffer of its own, left unwritten until the work fills it
// (a column of many rows is then made in pieces that look at the stop).
template <class T>
py::array_t<T> arrayOwning(std::unique_ptr<T[]>&& data, std::vector<py::ssize_t> shape) {
  T* held = data.release();
  py::capsule owner(held, [](void* p) { delete[] static_cast<T*>(p); });
  return py::array_t<T>(shape, held, owner);
}

// ---------------------------------------------------------------- parameters

constexpr const char* kDerivedKeys[] = {"pitch_angle_deg",  "torsion",        "packing",        "rope_diameter",
                                        "turns_per_length", "twist_per_turn", "writhe_per_turn"};
constexpr int kDerived = 7;

// One row of params: w as used, R1, R2, H, Lav, K, points, the seven
// derived numbers and the core's diameter and contact.
struct ParamsRow {
  double v[6];
  std::int32_t points;
  double derived[kDerived];
  double coreDiameter;
  bool coreTouches;
};

ParamsRow paramsRow(RopeInputs r, double w) {
  r.w = w;
  const HelixState s = MakeRopeNumbers(r);
  ParamsRow row{};
  const double lav = AverageLength(s.R1, s.R2, s.H);
  const double k = Curvature(s.R1, s.H);
  row.v[0] = s.w;
  row.v[1] = s.R1;
  row.v[2] = s.R2;
  row.v[3] = s.H;
  row.v[4] = lav;
  row.v[5] = k;
  row.points = s.Helix1Count;
  const DerivedQuantities d = DeriveQuantities(r.strandCount, w, StrandParameters{s.R1, s.H, lav, k}, s.CoreDiameter);
  const double derived[kDerived] = {d.pitchAngleDeg,  d.torsion,      d.packing,      d.ropeDiameter,
                                    d.turnsPerLength, d.twistPerTurn, d.writhePerTurn};
  std::copy(derived, derived + kDerived, row.derived);
  row.coreDiameter = s.CoreDiameter;
  row.coreTouches = s.CoreTouches;
  return row;
}

// In the order of ParamsRow's v. A new column means changing this list, v, the loops up to 6, the
// 11 columns in parameters and the offset at which the derived ones start there.
constexpr const char* kRowKeys[] = {"w", "R1", "R2", "H", "Lav", "K"};

// w of parameters() as an array of float64: any array-like of real numbers
// (an ndarray, a list, a pandas Series as the package hands it on, anything
// with __array__); TypeError for anything else.
py::array_t<double, py::array::c_style | py::array::forcecast> floatArray(const Call& c, const std::string& arg,
                                                                        const py::handle& v) {
  const std::string what = "a number or an array of numbers";
  if (py::isinstance<py::str>(v) || py::isinstance<py::bytes>(v) || py::isinstance<py::bool_>(v))
    c.WrongType(arg, what, v);
  py::array a;
  try {
    a = py::module_::import("numpy").attr("asarray")(v);
  } catch (const py::error_already_set& e) {
    if (e.matches(PyExc_KeyboardInterrupt) || e.matches(PyExc_MemoryError)) throw;
    c.WrongType(arg, what, v);  // a ragged list, say
  }
  const char kind = a.dtype().kind();
  if (kind == 'O') {
    try {
      a = a.attr("astype")("float64");  // Fractions, Decimals
    } catch (const py::error_already_set& e) {
      if (e.matches(PyExc_KeyboardInterrupt) || e.matches(PyExc_MemoryError)) throw;
      c.WrongType(arg, what, v);  // elements that are no numbers
    }
  } else if (kind != 'f' && kind != 'i' && kind != 'u') {
    const std::string elements = kind == 'U' ? "str" : kind == 'S' ? "bytes" : std::string(py::str(a.dtype()));
    c.Raise(PyExc_TypeError, arg + " must be " + what + ", not an array of " + elements);
  }
  return py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
}

// "w[12]", "w[1, 2]" (or "w" for a 0-d array): element i of an array of shape.
std::string elementName(const std::string& arg, const std::vector<py::ssize_t>& shape, std::size_t i) {
  if (shape.empty()) return arg;
  std::vector<std::size_t> at(shape.size());
  for (std::size_t d = shape.size(); d-- > 0;) {
    const std::size_t side = static_cast<std::size_t>(shape[d]);
    at[d] = i % side;
    i /= side;
  }
  std::string out = arg + "[";
  for (std::size_t d = 0; d < at.size(); ++d) out += (d ? ", " : "") + std::to_string(at[d]);
  return out + "]";
}

py::object parameters(const py::object& w, const py::object& strands, bool derived, const py::object& ropeLength,
                      const py::object& gridDensity, const py::object& core) {
  const Call c("parameters");
  RopeInputs checked = ropeOf(c, {}, strands, ropeLength, gridDensity);
  takeCore(c, checked, core);
  const RopeInputs rope = fittedRope(c, checked);
  const bool cored = HasCore(rope.core);
  py::dict out;
  if (!py::isinstance<py::array>(w) && isNumber(w)) {
    RopeInputs one = rope;
    takeRope(c, one, RopeField::W, w);
    coreFits(c, one, core);
    const ParamsRow row = interruptible(c, [&] { return paramsRow(one, one.w); });
    for (int i = 0; i < 6; ++i) out[kRowKeys[i]] = row.v[i];
    out["points"] = row.points;
    out["strands"] = rope.strandCount;
    if (derived)
      for (int i = 0; i < kDerived; ++i) out[kDerivedKeys[i]] = row.derived[i];
    if (cored) {
      out["core_diameter"] = row.coreDiameter;
      out["core_touches"] = row.coreTouches;
    }
    return out;
  }
  const auto ws = floatArray(c, "w", w);
  const std::vector<py::ssize_t> shape(ws.shape(), ws.shape() + ws.ndim());
  const std::size_t n = static_cast<std::size_t>(ws.size());
  const double* in = ws.data();
  for (std::size_t i = 0; i < n; ++i)
    if (const auto fault = CheckRopeField(RopeField::W, in[i]))
      c.Outside(elementName("w", shape, i) + "=" + shown(py::float_(in[i])), fault->limit);
  if (cored && n > 0) {
    // At the first w (one strand has no core at any); a touching core is checked at each w below.
    RopeInputs first = rope;
    first.w = in[0];
    coreFits(c, first, core);
  }
  const bool touching = cored && rope.core.kind == RopeCore::Kind::Touch;
  const std::string coreText = "core=" + shown(core) + ": ";
  std::vector<std::unique_ptr<double[]>> cols;
  std::unique_ptr<std::int32_t[]> points;
  std::unique_ptr<std::uint8_t[]> touches;
  interruptible(c, [&] {
    for (int k = 0; k < 6 + (derived ? kDerived : 0) + (cored ? 1 : 0); ++k) cols.emplace_back(new double[n]);
    points.reset(new std::int32_t[n]);
    if (cored) touches.reset(new std::uint8_t[n]);
    const std::size_t coreColumn = cols.size() - 1;
    // A few threads over slices of the array; each row is independent. Each
    // looks at the stop request every few thousand rows, and stops at the
    // first w of its slice where a touching core does not fit.
    const std::size_t threads =
        std::clamp<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(UsableCores()), n / 20000), 1, 64);
    std::mutex m;
    std::string error;
    std::size_t misfitAt = n;
    auto slice = [&](std::size_t from, std::size_t to) {
      try {
        for (std::size_t i = from; i < to; ++i) {
          if (i % 4096 == 0 && StopSignal() != 0) return;
          if (touching) {
            RopeInputs one = rope;
            one.w = in[i];
            if (CoreMisfit(one)) {
              std::lock_guard<std::mutex> lock(m);
              misfitAt = std::min(misfitAt, i);
              return;
            }
          }
          const ParamsRow row = paramsRow(rope, in[i]);
          for (int k = 0; k < 6; ++k) cols[static_cast<std::size_t>(k)][i] = row.v[k];
          if (derived)
            for (int k = 0; k < kDerived; ++k) cols[static_cast<std::size_t>(6 + k)][i] = row.derived[k];
          if (cored) {
            cols[coreColumn][i] = row.coreDiameter;
            touches[i] = row.coreTouches;
          }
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
    ThrowIfStopRequested();
    if (misfitAt < n) {
      RopeInputs one = rope;
      one.w = in[misfitAt];
      c.Refuse(coreText + CoreMisfit(one).value_or(""));
    }
    if (!error.empty()) c.Fail(error);
    return true;
  });
  for (int k = 0; k < 6; ++k) out[kRowKeys[k]] = arrayOwning(std::move(cols[static_cast<std::size_t>(k)]), shape);
  out["points"] = arrayOwning(std::move(points), shape);
  out["strands"] = rope.strandCount;
  if (derived)
    for (int k = 0; k < kDerived; ++k)
      out[kDerivedKeys[k]] = arrayOwning(std::move(cols[static_cast<std::size_t>(6 + k)]), shape);
  if (cored) {
    out["core_diameter"] = arrayOwning(std::move(cols.back()), shape);
    out["core_touches"] = arrayOwning(std::move(touches), shape).attr("astype")("bool");
  }
  return out;
}

// ------------------------------------------------------------------- optimum

py::object optimum(const std::string& quantity, const py::object& strands, const py::object& core) {
  const Call c("optimum");
  RopeInputs rope;
  takeRope(c, rope, RopeField::Strands, strands);
  takeCore(c, rope, core);
  coreFits(c, rope, core);
  const std::optional<RopeQuantity> q = RopeQuantityFromName(quantity);
  std::optional<SpecialHelix> helix;
  for (SpecialHelix h : kSpecialHelices)
    if (SpecialHelixName(h) == quantity) helix = h;
  if (!q && !helix) {
    std::string names;
    for (RopeQuantity each : kRopeQuantities)
      names += (names.empty() ? "'" : ", '") + std::string(RopeQuantityName(each)) + "'";
    for (SpecialHelix each : kSpecialHelices) names += ", '" + std::string(SpecialHelixName(each)) + "'";
    c.Refuse("quantity=" + shown(py::str(quantity)) + " is none of " + names);
  }
  if (helix && rope.strandCount != 1)
    c.Refuse("quantity=" + shown(py::str(quantity)) + " is a helix of one strand, not of strands=" +
             std::to_string(rope.strandCount));
  const std::optional<RopeNumbers> row = interruptible(c, [&]() -> std::optional<RopeNumbers> {
    if (helix) return SingleStrandHelix(*helix);
    return SpecialRope(*q, rope.strandCount, rope.core);
  });
  if (!row) return py::none();
  py::dict out;
  out["strands"] = rope.strandCount;
  out["quantity"] = quantity;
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

py::array_t<double> centreLines(const py::object& w, const py::object& strands, const py::object& ropeLength,
                                const py::object& gridDensity, const py::object& core) {
  const Call c("centre_lines");
  RopeInputs checked = ropeOf(c, w, strands, ropeLength, gridDensity);
  takeCore(c, checked, core);
  coreFits(c, checked, core);
  const RopeInputs rope = fittedRope(c, checked);
  auto lines = interruptible(c, [&] {
    const HelixState s = MakeRope(rope);
    const int n = SampledStrandCount(s);
    const std::size_t count = static_cast<std::size_t>(s.Helix1Count);
    std::vector<double> xyz(static_cast<std::size_t>(n) * count * 3);
    for (int k = 0; k < n; ++k) {
      const SampledStrand strand = StrandAt(s, k);
      if (static_cast<std::size_t>(strand.count) != count) c.Fail("the strands have different point counts");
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

py::tuple mesh(const py::object& w, const py::object& strands, const py::object& ropeLength,
               const py::object& gridDensity, const py::object& scaleArg, bool allowOpen,
               const py::object& clearanceArg, const py::object& core) {
  const Call c("mesh");
  RopeInputs checked = ropeOf(c, w, strands, ropeLength, gridDensity);
  takeCore(c, checked, core);
  coreFits(c, checked, core);
  const RopeInputs rope = fittedRope(c, checked);
  const double scale = limited(c, "scale", scaleArg, kMeshScaleLimit);
  const double clearance = limited(c, "clearance", clearanceArg, kClearanceLimit);
  auto built = interruptible(c, [&] {
    // Strand by strand, as the command builds them: the arrays hold them one
    // after another, the triangles BuildRopeMesh gives.
    const HelixState s = MakeRope(rope);
    std::vector<TriangleMesh> tubes;
    bool closed = true;
    std::size_t vertices = 0, triangles = 0;
    for (int k = 0; k < SampledStrandCount(s); ++k) {
      tubes.push_back(BuildStrandPart(s, k, clearance).mesh);
      if (!MeshKeepsItsShape(tubes.back(), scale))
        c.Refuse("scale=" + ShortestText(scale) +
                 " collapses the mesh: its triangles lose their area in single-precision numbers");
      closed = closed && CheckMesh(tubes.back()).closed;
      vertices += tubes.back().vertices.size();
      triangles += tubes.back().triangles.size();
    }
    if (!closed && !allowOpen) c.Fail("the mesh is not closed (allow_open=True returns it all the same)");
    if (clearance > 0.0) {
      std::vector<const TriangleMesh*> each;
      for (const TriangleMesh& t : tubes) each.push_back(&t);
      if (!(StrandsGapBound(s, each, clearance) > 0.0))
        c.Fail("with clearance=" + ShortestText(clearance) +
               " the strands' facets may still meet (a larger clearance or grid_density keeps them apart)");
    }
    // The core's tube after the strands', as the command writes it.
    if (std::optional<ScenePart> coreTube = BuildCorePart(s, clearance)) {
      if (!CheckMesh(coreTube->mesh).closed && !allowOpen)
        c.Fail("the mesh is not closed (allow_open=True returns it all the same)");
      vertices += coreTube->mesh.vertices.size();
      triangles += coreTube->mesh.triangles.size();
      tubes.push_back(std::move(coreTube->mesh));
    }
    std::vector<double> xyz;
    std::vector<std::int32_t> faces;
    xyz.reserve(vertices * 3);
    faces.reserve(triangles * 3);
    std::int32_t base = 0;
    for (const TriangleMesh& t : tubes) {
      for (const WK3D& v : t.vertices) xyz.insert(xyz.end(), {v.x * scale, v.y * scale, v.z * scale});
      for (const auto& f : t.triangles)
        for (std::size_t k = 0; k < 3; ++k) faces.push_back(base + static_cast<std::int32_t>(f[k]));
      base += static_cast<std::int32_t>(t.vertices.size());
    }
    return std::make_pair(std::move(xyz), std::move(faces));
  });
  const py::ssize_t v = static_cast<py::ssize_t>(built.first.size() / 3);
  const py::ssize_t f = static_cast<py::ssize_t>(built.second.size() / 3);
  return py::make_tuple(arrayOwning(std::move(built.first), {v, 3}), arrayOwning(std::move(built.second), {f, 3}));
}

// -------------------------------------------------------------------- render

// A pair of whole numbers under limit, as (a, b); TypeError for anything but
// a sequence of two, ValueError naming the argument for a side outside.
std::pair<int, int> wholePair(const Call& c, const std::string& arg, const py::handle& v, const ValueLimit& limit,
                              const std::string& what) {
  const auto isWhole = [](const py::handle& x) { return PyIndex_Check(x.ptr()) && !py::isinstance<py::bool_>(x); };
  const bool sequence = py::isinstance<py::tuple>(v) || py::isinstance<py::list>(v) || py::isinstance<py::array>(v);
  if (!sequence || py::len(v) != 2 || !isWhole(py::reinterpret_borrow<py::sequence>(v)[0]) ||
      !isWhole(py::reinterpret_borrow<py::sequence>(v)[1]))
    c.Raise(PyExc_TypeError, arg + "=" + shown(v) + " is not a pair of whole numbers");
  const py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
  const double a = whole(c, arg, seq[0]), b = whole(c, arg, seq[1]);
  if (!limit.Holds(a) || !limit.Holds(b)) c.Refuse(arg + "=" + shown(v) + " is not " + what);
  return {static_cast<int>(a), static_cast<int>(b)};
}

std::string sidesWords(const ValueLimit& l) {
  return "(width, height) with sides from " + ShortestText(l.lo) + " to " + ShortestText(l.hi);
}

bool flag(const Call& c, const std::string& arg, const py::handle& v) {
  if (!py::isinstance<py::bool_>(v)) c.WrongType(arg, "True or False", v);
  return v.cast<bool>();
}

std::string text(const Call& c, const std::string& arg, const py::handle& v) {
  if (!py::isinstance<py::str>(v)) c.WrongType(arg, "a str", v);
  return v.cast<std::string>();
}

// hide: the names of the parts to hide, a sequence or one comma-separated
// str; every part not named is shown.
void takeHide(const Call& c, const py::handle& v, SceneSwitches& sw) {
  std::vector<std::string> names;
  if (py::isinstance<py::str>(v)) {
    const std::string all = v.cast<std::string>();
    for (std::size_t at = 0; at <= all.size();) {
      const std::size_t comma = std::min(all.find(',', at), all.size());
      names.push_back(all.substr(at, comma - at));
      at = comma + 1;
    }
  } else {
    if (!py::isinstance<py::tuple>(v) && !py::isinstance<py::list>(v) && !py::isinstance<py::set>(v) &&
        !py::isinstance<py::frozenset>(v))
      c.WrongType("hide", "a sequence of part names or a str", v);
    for (const py::handle item : v) names.push_back(text(c, "hide", item));
  }
  std::string known;
  for (const HidePart& p : kHideParts) known += (known.empty() ? "'" : ", '") + std::string(p.name) + "'";
  for (const HidePart& p : kHideParts) sw.*p.field = false;
  for (const std::string& name : names) {
    if (name.empty() && names.size() == 1 && py::isinstance<py::str>(v)) break;  // hide="": nothing hidden
    const HidePart* part = nullptr;
    for (const HidePart& p : kHideParts)
      if (name == p.name) part = &p;
    if (!part) c.Refuse("hide=" + shown(v) + " names " + shown(py::str(name)) + ", none of " + known);
    part->HideIn(sw);
  }
}

py::array render(const py::object& w, const py::object& size, const py::object& quality, const py::object& grid,
                 const py::object& hide, const py::object& strands, const py::object& ropeLength,
                 const py::object& gridDensity, const py::object& turns, const py::object& view,
                 const py::object& background, const py::object& fit, const py::object& look,
                 const py::object& core, const py::object& antialias) {
  const Call c("render");
  // A view file is the start; every argument given changes it, in the order
  // the command line reads its options: the look, then the turns after it.
  PictureRequest req;
  bool wGiven = false;
  if (!view.is_none()) {
    const std::string path = pathArg(c, "view", view);
    // Read with the GIL released: "-" may wait on a slow standard input.
    const ViewState state = interruptible(c, [&] {
      ViewState read;
      std::string error;
      if (!LoadViewFile(path, &read, &error)) {
        ThrowIfStopRequested();
        c.Refuse("view: " + error);
      }
      return read;
    });
    ApplyViewToRequest(state, req);
    wGiven = true;
  }
  if (!w.is_none()) {
    takeRope(c, req.rope, RopeField::W, w);
    wGiven = true;
  }
  if (!size.is_none()) {
    const auto [width, height] = wholePair(c, "size", size, kPictureSideLimit, sidesWords(kPictureSideLimit));
    req.width = width;
    req.height = height;
  }
  if (!quality.is_none()) req.switches.quality = flag(c, "quality", quality);
  if (!grid.is_none()) req.switches.viewGrid = flag(c, "grid", grid);
  if (!hide.is_none()) takeHide(c, hide, req.switches);
  if (!strands.is_none()) takeRope(c, req.rope, RopeField::Strands, strands);
  if (!ropeLength.is_none()) takeRope(c, req.rope, RopeField::RopeLength, ropeLength);
  if (!gridDensity.is_none()) takeRope(c, req.rope, RopeField::GridDensity, gridDensity);
  // None leaves the view file's core (or none); "none" asks for no core.
  if (!core.is_none()) {
    if (py::isinstance<py::str>(core) && py::cast<std::string>(core) == "none")
      req.rope.core = {};
    else
      takeCore(c, req.rope, core);
  }
  bool transparent = false;
  if (!background.is_none()) {
    const std::string b = text(c, "background", background);
    if (b != "white" && b != "transparent")
      c.Refuse("background=" + shown(background) + " is neither 'white' nor 'transparent'");
    transparent = b == "transparent";
  }
  if (!fit.is_none()) req.framing.fit = flag(c, "fit", fit);
  if (!look.is_none()) {
    const std::optional<ViewLook> l = ViewLookNamed(text(c, "look", look));
    if (!l) c.Refuse("look=" + shown(look) + " is none of 'start', 'side', 'end', 'oblique'");
    ApplyLook(req, *l);
  }
  if (!turns.is_none()) {
    if (py::isinstance<py::str>(turns) || !py::isinstance<py::iterable>(turns))
      c.WrongType("turns", "a sequence of (dx, dy) pairs", turns);
    std::size_t k = 0;
    for (const py::handle turn : turns) {
      const std::string arg = "turns[" + std::to_string(k++) + "]";
      req.turns.push_back(wholePair(c, arg, turn, kTurnLimit,
                                    "(dx, dy) in whole pixels from -" + std::to_string(kMaxTurn) + " to " +
                                        std::to_string(kMaxTurn)));
      req.framing.look.reset();  // turned away from it
    }
  }
  if (!antialias.is_none()) req.antialias = static_cast<int>(limited(c, "antialias", antialias, kAntialiasLimit));
  if (req.antialias > 1 && req.switches.quality)
    c.Refuse("antialias=" + shown(antialias) +
             " cannot go with quality=True (or a view's quality = 1): choose one way of smoothing the edges");
  if (!wGiven) c.Refuse("w is missing (give w, or a view file that holds it)");
  coreFits(c, req.rope, core.is_none() ? py::str(CoreText(req.rope.core)) : core);
  req.rope = fittedRope(c, req.rope);
  const std::string wText = ShortestText(req.rope.w);
  auto picture = interruptible(c, [&] {
    std::string error;
    std::vector<unsigned char> bytes;
    try {
      const PictureScene scene = ResolvePicture(req);
      const PictureRequest drawn = DrawnRequest(scene.request);
      std::unique_ptr<OffscreenContext> ctx =
          OffscreenContext::CreateForTiles(drawn.width, drawn.height, kDefaultTileSide, &error);
      if (!ctx) c.Fail("no offscreen OpenGL context: " + error);
      if (transparent)
        bytes = std::move(RenderTransparentPicture(*ctx, scene).rgba);
      else
        bytes = std::move(RenderPictureInTiles(*ctx, scene).rgb);
    } catch (const StopRequested&) {
      throw;
    } catch (const PythonError&) {
      throw;
    } catch (const std::bad_alloc&) {
      c.Raise(PyExc_MemoryError, "not enough memory to render w = " + wText);
    } catch (const std::exception& e) {
      c.Fail("cannot render w = " + wText + ": " + e.what());
    }
    return bytes;
  });
  return arrayOwning(std::move(picture), {req.height, req.width, transparent ? 4 : 3});
}

// --------------------------------------------------------------------- chart

py::bytes chart(const py::object& strands, const py::object& w, const py::object& format, const py::object& size,
                bool values, const py::object& dpiArg, const py::object& palette, const py::object& font,
                const py::object& fontSize, const py::object& core) {
  const Call c("chart");
  ChartFigure figure;
  RopeInputs rope;
  takeRope(c, rope, RopeField::Strands, strands);
  takeCore(c, rope, core);
  figure.strandCount = rope.strandCount;
  figure.core = rope.core;
  if (!w.is_none()) {
    takeRope(c, rope, RopeField::W, w);
    figure.w = rope.w;
  } else {
    rope.w = 0.5;  // the curves stop where no core fits; only the markers' w must have one
  }
  coreFits(c, rope, core);
  if (!size.is_none()) {
    const auto [width, height] = wholePair(c, "size", size, kFigureSideLimit, sidesWords(kFigureSideLimit));
    figure.width = width;
    figure.height = height;
  }
  figure.showValues = values;
  const int dpi = dpiArg.is_none() ? 0 : static_cast<int>(limited(c, "dpi", dpiArg, kDpiLimit));
  const std::string name = text(c, "format", format);
  FigureFormat f = FigureFormat::Svg;
  if (name == "svg")
    f = FigureFormat::Svg;
  else if (name == "pdf")
    f = FigureFormat::Pdf;
  else if (name == "png")
    f = FigureFormat::Png;
  else
    c.Refuse("format=" + shown(format) + " is none of 'svg', 'pdf', 'png'");
  const std::string colours = text(c, "palette", palette);
  if (colours == "window")
    figure.palette = ChartPalette::Window;
  else if (colours == "print")
    figure.palette = ChartPalette::Print;
  else
    c.Refuse("palette=" + shown(palette) + " is neither 'window' nor 'print'");
  if (!font.is_none()) {
    figure.font = text(c, "font", font);
    if (const auto fault = FontFamilyFault(figure.font)) c.Refuse("font=" + shown(font) + " " + *fault);
  }
  if (!fontSize.is_none()) figure.fontSize = limited(c, "font_size", fontSize, kChartFontSizeLimit);
  if (figure.showValues && !figure.w) c.Refuse("values=True needs w: the values are the markers'");
  if (dpi != 0 && f != FigureFormat::Png) c.Refuse("dpi needs format='png': SVG and PDF sizes are in points");
  std::vector<unsigned char> bytes = interruptible(c, [&] { return DrawChartFigure(figure, f, dpi); });
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ------------------------------------------------- the Rope value's pieces

// The rope's fields as the Rope value takes them, in the table's order:
// (name, default), the default an int for a field of whole numbers.
py::object fieldValue(const RopeFieldInfo& f, const RopeInputs& r) {
  const double v = f.get(r);
  if (f.limit.whole) return py::int_(static_cast<long long>(v));
  return py::float_(v);
}

// The core, the one field that is no number (model/rope.h): None, "touch"
// or its diameter.
py::object coreValue(const RopeCore& core) {
  if (!HasCore(core)) return py::none();
  if (core.kind == RopeCore::Kind::Touch) return py::str("touch");
  return py::float_(core.diameter);
}

py::list ropeFields() {
  py::list out;
  for (const RopeFieldInfo& f : kRopeFields) out.append(py::make_tuple(f.name, fieldValue(f, RopeInputs{})));
  out.append(py::make_tuple("core", coreValue(RopeInputs{}.core)));
  return out;
}

// The rope of fields (field names and their values, any of them; the rest
// at their defaults), each through the rope's own check, and the core
// through its own and whether the rope can have it.
RopeInputs ropeOfFields(const Call& c, const py::dict& fields) {
  RopeInputs r;
  py::object core = py::none();
  for (const auto& [key, value] : fields) {
    const std::string name = py::isinstance<py::str>(key) ? py::cast<std::string>(key) : std::string();
    if (name == "core") {
      takeCore(c, r, value);
      core = py::reinterpret_borrow<py::object>(value);
      continue;
    }
    const RopeFieldInfo* field = nullptr;
    for (const RopeFieldInfo& f : kRopeFields)
      if (name == f.name) field = &f;
    if (!field) c.Raise(PyExc_TypeError, "got an unexpected keyword argument " + shown(key));
    takeRope(c, r, field->field, value);
  }
  coreFits(c, r, core);
  return r;
}

// The fields checked, as the Rope value holds them: every field by name, in
// its kind (int or float; the core None, "touch" or a float).
py::dict checkedRope(const std::string& function, const py::dict& fields) {
  const Call c(function.c_str());
  const RopeInputs r = ropeOfFields(c, fields);
  py::dict out;
  for (const RopeFieldInfo& f : kRopeFields) out[f.name] = fieldValue(f, r);
  out["core"] = coreValue(r.core);
  return out;
}

// The .glb file's bytes, as `torvisk mesh --out FILE.glb` writes them.
py::bytes gltf(const py::dict& fields, const py::object& scaleArg, bool scene, bool allowOpen,
               const py::object& clearanceArg) {
  const Call c("gltf");
  const RopeInputs rope = fittedRope(c, ropeOfFields(c, fields));
  const double scale = limited(c, "scale", scaleArg, kMeshScaleLimit);
  const double clearance = limited(c, "clearance", clearanceArg, kClearanceLimit);
  std::vector<unsigned char> bytes = interruptible(c, [&] {
    RopeGlb glb = MakeRopeGlb(rope, scale, scene, clearance);
    if (glb.collapses)
      c.Refuse("scale=" + ShortestText(scale) +
               " collapses the mesh: its triangles lose their area in single-precision numbers");
    if (!glb.closed && !allowOpen) c.Fail("the mesh is not closed (allow_open=True returns it all the same)");
    if (glb.meets)
      c.Fail("with clearance=" + ShortestText(clearance) +
             " the strands' facets may still meet (a larger clearance or grid_density keeps them apart)");
    if (glb.tooLarge) c.Fail("the scene passes the 4 GiB a glTF binary can hold");
    return std::move(glb.bytes);
  });
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A number as the commands write it in titles: whole numbers in full,
// others in the fewest significant digits that read back the same, with
// '.' whatever the locale.
std::string titleNumber(double v) {
  if (v > -1e15 && v < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
  char buf[64];
  std::to_chars_result r{};
  for (int digits = 1; digits <= 17; ++digits) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    if (back == v) break;
  }
  return std::string(buf, r.ptr);
}

// The web page's text, as `torvisk page --frozen --out FILE.html` writes it
// for the rope.
py::str page(const py::dict& fields) {
  const Call c("page");
  const RopeInputs rope = fittedRope(c, ropeOfFields(c, fields));
  const double vertices = PageVertices(rope);
  if (vertices > kMaxPageVertices)
    c.Refuse("the page would hold " + ShortestText(std::round(vertices / 1e6 * 10) / 10) +
             " million tube vertices, more than a browser reads in one page (at most " +
             ShortestText(kMaxPageVertices / 1e6) + " million): use a shorter rope_length or a lower grid_density");
  std::string html = interruptible(c, [&] {
    // As `torvisk page --frozen` titles it: "Torvisk rope: w = 0.5, 6 strands, core 1.5", "..., 1 strand".
    std::string title = "Torvisk rope: w = " + titleNumber(rope.w) + ", " + std::to_string(rope.strandCount) +
                        (rope.strandCount == 1 ? " strand" : " strands");
    if (HasCore(rope.core)) title += ", core " + CoreText(rope.core);
    try {
      return MakeRopePage(rope, title);
    } catch (const Failure&) {
      ThrowIfStopRequested();  // a write cut short by the interrupt
      throw;
    }
  });
  return py::str(html);
}

// A picture's PNG file bytes, as `torvisk render --out FILE.png` writes the
// same pixels: a uint8 array (height, width, 3) or (height, width, 4).
py::bytes png(const py::array& picture) {
  const Call c("png");
  if (!py::isinstance<py::array_t<std::uint8_t>>(picture) || picture.ndim() != 3 ||
      (picture.shape(2) != 3 && picture.shape(2) != 4) || picture.shape(0) < 1 || picture.shape(1) < 1)
    c.Raise(PyExc_TypeError, "a picture is a uint8 array of shape (height, width, 3) or (height, width, 4)");
  const auto pixels = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>::ensure(picture);
  const int height = static_cast<int>(pixels.shape(0)), width = static_cast<int>(pixels.shape(1));
  const int channels = static_cast<int>(pixels.shape(2));
  const std::uint8_t* data = pixels.data();
  std::vector<unsigned char> bytes = interruptible(c, [&] {
    std::vector<unsigned char> out = PngBytes(width, height, channels, data);
    if (out.empty()) c.Fail("the PNG could not be encoded");
    return out;
  });
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A docstring with the limits and defaults filled in from the values the
// checks use; kept for the module's lifetime.
const char* doc(const std::string& text) {
  static std::vector<std::unique_ptr<std::string>> kept;
  const auto range = [](const ValueLimit& l) { return ShortestText(l.lo) + " to " + ShortestText(l.hi); };
  const auto byDefault = [](RopeField f) { return ShortestText(RopeDefault(f)); };
  const std::pair<const char*, std::string> fills[] = {
      {"{STRANDS}", range(RopeLimit(RopeField::Strands)) + " (default " + byDefault(RopeField::Strands) + ")"},
      {"{GRID}", range(RopeLimit(RopeField::GridDensity)) + " (default " + byDefault(RopeField::GridDensity) + ")"},
      {"{ROPE}", range(RopeLimit(RopeField::RopeLength)) + " (default " + byDefault(RopeField::RopeLength) + ")"},
      {"{W}", limitWords(RopeLimit(RopeField::W))},
      {"{WDEFAULT}", byDefault(RopeField::W)},
      {"{SIDES}", range(kPictureSideLimit)},
      {"{SIZE}", std::to_string(PictureRequest{}.width) + ", " + std::to_string(PictureRequest{}.height)},
      {"{TURN}", std::to_string(kMaxTurn)},
      {"{ANTIALIAS}", range(kAntialiasLimit)},
      {"{SCALE}", ShortestText(kMaxMeshScale)},
      {"{FIGURE}", std::to_string(kMaxFigureSide)},
      {"{FIGSIZE}", std::to_string(ChartFigure{}.width) + "x" + std::to_string(ChartFigure{}.height)},
      {"{DPI}", range(kDpiLimit)},
      {"{CLEARANCE}", limitWords(kClearanceLimit)},
      {"{FONTSIZE}", range(kChartFontSizeLimit)},
      {"{CORE}", "a straight core strand on the axis: its diameter in tube diameters, " +
                     limitWords(kCoreDiameterLimit) +
                     ", or \"touch\" for the one that just touches the strands at each w; None for none\n"
                     "             (needs 2 strands or more)"},
  };
  std::string out = text;
  for (const auto& [token, value] : fills)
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
      "arrays. A value outside its limits raises ValueError naming the function and the argument;\n"
      "a value of the wrong kind raises TypeError.";
  m.attr("__version__") = TORVISK_VERSION;
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const PythonError& e) {
      // The whole text, NULs and bytes that are no UTF-8 (a file name's) included.
      PyObject* text = PyUnicode_DecodeUTF8(e.text.data(), static_cast<Py_ssize_t>(e.text.size()), "backslashreplace");
      if (!text) return;  // the decoder's own error is set
      PyErr_SetObject(e.type, text);
      Py_DECREF(text);
    }
  });
  const RopeInputs rope;  // the defaults of the rope's arguments

  m.def("parameters", &parameters, arg("w"), arg("strands") = rope.strandCount, arg("derived") = false,
        arg("rope_length") = rope.ropeLength, arg("grid_density") = rope.gridDensity, arg("core") = py::none(),
        doc(R"(The helix parameters of the rope at shape ratio w, as `torvisk params` prints them.

Lengths are in tube diameters (every tube has diameter 1), a curvature or torsion per
tube diameter, an angle in degrees.

w            the shape ratio H/Lav (no unit), {W}; a float, or any array-like of
             floats (an ndarray, a list, a pandas Series), which gives arrays of its shape,
             computed in C++ on all cores (a pandas Series gives Series with its index)
strands      strands of the rope, {STRANDS}
derived      add pitch_angle_deg (asin w, in degrees), torsion (h / (R1^2 + h^2), h = H / 2pi,
             per tube diameter), packing (n / (4 w (R1 + 1/2)^2), with a core
             (n / w + d^2) / (4 (R1 + 1/2)^2): the share of the enclosing cylinder the tubes
             fill), rope_diameter (2 R1 + 1, in tube diameters), turns_per_length (1 / H, turns
             per tube diameter of the axis), twist_per_turn (w) and writhe_per_turn (1 - w),
             both in turns per turn of the rope
rope_length  the length of all strands together in tube diameters, {ROPE}; the points
             are counted for it (shortened, with a warning, to what the grid density allows)
grid_density sides of each tube, {GRID}
core         {CORE}

Returns a dict with w, R1 (the radius of the strands' centre lines, in tube diameters),
R2 (-R1), H (the pitch: the rise of one turn along the axis, in tube diameters), Lav (the
length of one turn of a strand, in tube diameters), K (the curvature of a centre line, per
tube diameter), points (the points of each strand) and strands, the derived numbers when
asked, and with a core core_diameter (in tube diameters) and core_touches (whether the
strands rest on it).)"));

  m.def("optimum", &optimum, arg("quantity"), arg("strands") = rope.strandCount, arg("core") = py::none(),
        doc(R"(The special rope where a quantity is at its best over 0 < w < 1, as `torvisk optimum` gives it.

quantity  "min_Lav" (least length per turn), "max_K" (largest curvature), "max_torsion" or
          "max_packing"; for one strand, which has none of these, "optimal_helix" (both of its
          bounds binding) or "close_packed_helix" (its packing's local top)
strands   strands of the rope, {STRANDS}
core      {CORE}

Returns a dict with strands, quantity, w (no unit), R1, H and Lav (in tube diameters), K and
torsion (per tube diameter), packing (a share, no unit) and pitch_angle_deg (in degrees), or
None when the quantity has no optimum inside 0 < w < 1 (the packing of 6 strands and more,
all four for one strand).)"));

  m.def("centre_lines", &centreLines, arg("w"), arg("strands") = rope.strandCount,
        arg("rope_length") = rope.ropeLength, arg("grid_density") = rope.gridDensity, arg("core") = py::none(),
        doc(R"(The sampled centre lines the pictures and meshes are built from.

w            the shape ratio H/Lav (no unit), {W}
strands      strands of the rope, {STRANDS}
rope_length  the length of all strands together, in tube diameters, {ROPE} (shortened,
             with a warning, to what the grid density allows)
grid_density sides of each tube, {GRID}; the points of a strand grow with it
core         {CORE}; it sets the strands' radius where it binds, and is no strand

Returns a float64 array of shape (strands, points, 3): x, y, z of each point of each strand,
in tube diameters, the rope's axis along z.)"));

  m.def("mesh", &mesh, arg("w"), arg("strands") = rope.strandCount, arg("rope_length") = rope.ropeLength,
        arg("grid_density") = rope.gridDensity, arg("scale") = 1.0, arg("allow_open") = false,
        arg("clearance") = 0.0, arg("core") = py::none(),
        doc(R"(Every strand as a closed tube with capped ends, the triangles `torvisk mesh` writes.

w            the shape ratio H/Lav (no unit), {W}
strands      strands of the rope, {STRANDS}
rope_length  the length of all strands together, in tube diameters, {ROPE} (shortened,
             with a warning, to what the grid density allows)
grid_density sides of each tube, {GRID}
scale        the tube diameter in the returned units (millimetres for a printer, say), above 0
             up to {SCALE} (default 1: lengths in tube diameters)
allow_open   return the mesh even when it is not closed (RuntimeError otherwise)
clearance    shrink each tube's diameter to 1 - clearance, {CLEARANCE} (default 0: touching
             tubes), so that the strands are separate solids whose triangles do not cross
             (RuntimeError where the facets are too coarse for so small a gap)
core         {CORE}; its closed tube follows the strands'

Returns (vertices, faces): float64 (V, 3), in tube diameters times scale, and int32 (F, 3),
indices into vertices, each face counter-clockwise seen from outside.)"));

  m.def("render", &render, arg("w") = py::none(), arg("size") = py::none(), arg("quality") = py::none(),
        arg("grid") = py::none(), arg("hide") = py::none(), arg("strands") = py::none(),
        arg("rope_length") = py::none(), arg("grid_density") = py::none(), arg("turns") = py::none(),
        arg("view") = py::none(), arg("background") = py::none(), arg("fit") = py::none(),
        arg("look") = py::none(), arg("core") = py::none(), arg("antialias") = py::none(),
        doc(R"(The 3D picture of the rope, byte for byte the one `torvisk render` writes with the same options.

Every argument left at None takes the view file's value, or without a view file the default
given here; an argument given changes it, also when it equals the default.

w            the shape ratio H/Lav (no unit), {W} (a view file's, else needed)
size         (width, height) in pixels, each {SIDES} (default ({SIZE}))
quality      anti-aliased picture, 25 passes (default False)
grid         wire-frame grid (default False)
hide         parts to hide: any of "helix2", "tip", "line", "core", "box", "handles", "props"
             (the box, the handles, the cylinder and the arrow: the rope alone), a sequence or one
             comma-separated str; the parts not named are shown (default: none hidden)
strands      strands of the rope, {STRANDS}
rope_length  the length of all strands together, in tube diameters, {ROPE} (shortened, with a
             warning, to what the grid density allows)
grid_density sides of each tube, {GRID}
turns        drags of the view, each (dx, dy) in whole pixels from -{TURN} to {TURN}, in order,
             after the look (default: none)
view         a view file (saved by the window or by render --view-out) as a str, bytes or
             os.PathLike, or "-" for standard input: its settings are the start, which the
             other arguments given change
background   "white", or "transparent" for RGBA with the scene's coverage as alpha (default "white")
fit          one scale on both axes, the whole scene centred and filling the picture (default False)
look         the orientation: "start", "side", "end" or "oblique" (default "start")
core         {CORE} ("none" takes a view file's core away)
antialias    smooth edges in screen space: the picture drawn N times larger each way and each
             N x N block of pixels averaged, N {ANTIALIAS}; not with quality (default None: none)

Drawn offscreen (no display needed) with the GIL released; Ctrl-C stops it with
KeyboardInterrupt. Returns a uint8 array (height, width, 3) of pixels, or (height, width, 4)
with a transparent background, top row first.)"));

  m.def("chart", &chart, arg("strands") = rope.strandCount, arg("w") = py::none(), arg("format") = "svg",
        arg("size") = py::none(), arg("values") = false, arg("dpi") = py::none(), arg("palette") = "window",
        arg("font") = py::none(), arg("font_size") = py::none(), arg("core") = py::none(),
        doc(R"(The parameter chart (R, H, Lav and K against w) as a figure file's bytes, as `torvisk chart` draws it.

R, H and Lav are drawn in tube diameters, K per tube diameter.

strands  strands of the rope, {STRANDS}
w        where to put the markers (the shape ratio, no unit), {W}; None for none
format   "svg", "pdf" or "png" (default "svg")
size     (width, height): points (1/72 inch) for SVG and PDF, pixels for PNG, each 1 to
         {FIGURE}; None for {FIGSIZE}
values   print each marker's value where it hides no curve (needs w)
dpi      resolution written into a PNG, {DPI} dots per inch; None for none
palette  "window" (the window's colours, the default) or "print" (told apart by colour-blind
         readers and in greyscale); each curve has its own dash pattern in either
font     the font family of every text, an installed one; None for sans-serif
font_size the tick labels' and titles' size, {FONTSIZE} points (pixels for PNG), the legend's
         0.95 and the values' 0.9 of it; None for 10 at 301x300, growing with the size)
core     {CORE})"));

  // The Rope value's pieces (python/torvisk/_rope.py documents them).
  m.def("_rope_fields", &ropeFields, "The rope's fields: (name, default) in order.");
  m.def("_checked_rope", &checkedRope, arg("function"), arg("fields"),
        "The fields (a dict) checked, every field by name in its kind; refusals name function.");
  m.def("_gltf", &gltf, arg("fields"), arg("scale") = 1.0, arg("scene") = false, arg("allow_open") = false,
        arg("clearance") = 0.0, "The .glb bytes of the rope of fields.");
  m.def("_page", &page, arg("fields"), "The web page of the rope of fields, as text.");
  m.def("_png", &png, arg("picture"), "The PNG file bytes of a uint8 picture array.");
  py::list derivedKeys;
  for (const char* key : kDerivedKeys) derivedKeys.append(key);
  m.attr("_derived_keys") = py::tuple(derivedKeys);
}
