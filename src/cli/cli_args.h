#pragma once
// Reading command-line values. Numbers on the command line always use '.',
// whatever the locale, so scripts behave the same everywhere.
#include "model/picture_settings.h"

#include <optional>
#include <string>

std::optional<double> ArgToDouble(const std::string& text);
std::optional<long long> ArgToInteger(const std::string& text);

// The largest side of a picture, in pixels.
inline constexpr int kMaxPictureSide = 8192;
// "WxH" with both sides from 1 to kMaxPictureSide.
bool ParsePictureSize(const std::string& text, int& width, int& height);
// A comma-separated list of helix2, tip and line; sets those hide switches.
bool ParseHideList(const std::string& text, SceneSwitches& sw);
