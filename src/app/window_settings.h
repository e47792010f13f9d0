#pragma once
// What the window remembers between runs: its size, the six colours, the
// series' folder and Keep proportions, in $XDG_CONFIG_HOME/torvisk/window.conf
// (~/.config/torvisk/ when XDG_CONFIG_HOME is unset or not absolute). The
// settings are the window's alone: the commands and the Python module never
// read them. A file that is missing gives the start-up values; one that is
// damaged or cannot be read is not used, and one line on standard error
// says so.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace torvisk {

struct WindowSettings {
  std::optional<int> width, height;  // the window's outer size
  // The swatches' colours, box to arrow, as the toolkit's colour values
  // (red in the lowest byte).
  std::optional<std::array<std::uint32_t, 6>> colors;
  std::optional<std::string> folder;
  std::optional<bool> keepProportions;
  bool operator==(const WindowSettings&) const = default;
};

// The settings file's path from the environment; empty when neither
// XDG_CONFIG_HOME nor HOME gives an absolute folder.
std::string WindowSettingsPath();

// The file's text, and back: false with the line at fault in *why.
std::string WindowSettingsText(const WindowSettings& s);
bool ParseWindowSettings(const std::string& text, WindowSettings* s, std::string* why);

// Reads path: the settings, or none (and *warning the one line to print)
// when the file is damaged or cannot be read; none and no warning when
// there is no file.
WindowSettings LoadWindowSettings(const std::string& path, std::string* warning);
// Writes path whole or not at all, making its folder (private to the user)
// when it is missing; raises Failure with a one-line reason.
void SaveWindowSettings(const std::string& path, const WindowSettings& s);

}  // namespace torvisk
