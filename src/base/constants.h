#pragma once
// Numbers shared by the model, the drawing, the window and the commands: pi,
// and the limits of the inputs, so every reader of a value refuses or clamps
// at the same place and every message names the same bounds.
#include <cstdint>

namespace torvisk {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 2.0 * kPi;  // exact: doubling only moves the exponent

// The rope's inputs. Outside these the apply step clamps and the commands refuse.
inline constexpr std::int32_t kMinGridDensity = 3;
inline constexpr std::int32_t kMaxGridDensity = 1000;
inline constexpr double kMinRopeLength = 0.01;
inline constexpr double kMaxRopeLength = 100000.0;
// Caps that keep a strand and its tube mesh in memory: points per strand, and
// points times grid density (the tube's quads per strand). A rope longer than
// these allow at its grid density is shortened to fit.
inline constexpr std::int32_t kMaxStrandPoints = 200001;
inline constexpr std::int64_t kMaxStrandQuads = 2000000;

// The sides of a picture made without a window, in pixels.
inline constexpr int kMinPictureSide = 1;
inline constexpr int kMaxPictureSide = 8192;

}  // namespace torvisk
