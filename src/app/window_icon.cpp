/*
 * Paints the icon in software: two sine strands are sampled as overlapping discs, sorted by depth
 * and written one over another into a square RGBA buffer. Lengths are given for 64 pixels and
 * scaled by s.
 */
#include "app/window_icon.h"

#include <algorithm>
#include <cmath>

namespace torvisk {

RgbaIcon DrawWindowIcon(int size) {
  RgbaIcon icon;
  icon.size = size;
  // Alpha 0 everywhere; pixels no disc reaches stay transparent.
  icon.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
  const double pi = std::acos(-1.0);
  const double s = size / 64.0;
  const double radius = 5.5 * s;
  const unsigned char colors[2][3] = {{0, 128, 0}, {249, 88, 19}};
  // Discs along both strands, far ones first, so that the near strand
  // passes in front where they cross.
  struct Disc {
    double x, y, depth;
    int strand;
  };
  std::vector<Disc> discs;
  const int steps = 400;
  for (int strand = 0; strand < 2; ++strand)
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      // The strands make 1.75 turns, half a turn apart: at t = 0 both are at x = 32 * s, with
      // depths 1 and -1.
      const double phase = 2 * pi * 1.75 * t + strand * pi;
      discs.push_back({32 * s + 17 * s * std::sin(phase), (6 + 52 * t) * s, std::cos(phase), strand});
    }
  std::stable_sort(discs.begin(), discs.end(), [](const Disc& a, const Disc& b) { return a.depth < b.depth; });
  for (const Disc& d : discs) {
    // Depth -1 to 1 maps to a brightness of 0.6 to 1.0.
    const double shade = 0.6 + 0.4 * (d.depth + 1) / 2;
    for (int y = static_cast<int>(d.y - radius) - 1; y <= static_cast<int>(d.y + radius) + 1; ++y)
      for (int x = static_cast<int>(d.x - radius) - 1; x <= static_cast<int>(d.x + radius) + 1; ++x) {
        // Needed even at size 64, where the first disc's rows start at -1 and would be written
        // outside the buffer.
        if (x < 0 || y < 0 || x >= size || y >= size) continue;
        const double r = std::hypot(x + 0.5 - d.x, y + 0.5 - d.y);
        if (r > radius) continue;
        // Lit from the upper left, darker towards the rim.
        const double light = shade * (1.0 - 0.45 * r / radius);
        unsigned char* p = &icon.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        // The highlight adds 40 at the centre and nothing at the rim; 249 + 40 would overflow a
        // byte, hence the cap.
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<unsigned char>(std::min(255.0, colors[d.strand][c] * light + 40 * (1 - r / radius)));
        p[3] = 255;
      }
  }
  return icon;
}

}  // namespace torvisk
