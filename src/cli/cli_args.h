#pragma once
// Reading command-line values. Numbers on the command line always use '.',
// whatever the locale, so scripts behave the same everywhere.
#include <optional>
#include <string>

std::optional<double> ArgToDouble(const std::string& text);
std::optional<long long> ArgToInteger(const std::string& text);
