#pragma once
// The chart geometry painted as SVG text: the curves, frame, ticks, markers
// and legend as paths and shapes, and every label, title and value as a
// <text> element, so that a reader can select and search them and an editor
// can restyle them. Units are the geometry's, as points.
#include "figure/chart_geometry.h"

#include <string>

namespace torvisk {

// The SVG document of g, its texts in fontFamily (with sans-serif after it
// for a reader without that font), titled title.
std::string ChartSvg(const ChartGeometry& g, const std::string& fontFamily, const std::string& title);

}  // namespace torvisk
