#include "model/view_rotation.h"

#include <cmath>

namespace torvisk {

void RotateRow(double u, double v, double* xyz, double angle) {
  const double x = xyz[0];
  const double y = xyz[1];
  const double z = xyz[2];
  const double L = u * u + v * v;
  const double m = std::sqrt(L);
  const double d = u * x + v * y;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  xyz[0] = (u * d + s * m * v * z + c * (x * (v * v) - u * v * y)) / L;
  xyz[1] = (v * d + c * (y * (u * u) - u * v * x) - s * m * u * z) / L;
  xyz[2] = (c * L * z + s * m * (u * y - v * x)) / L;
}

void TurnViewMatrix(double m[16], int dx, int dy) {
  const double fx = dx;
  const double fy = dy;
  const double angle = 0.04 * std::sqrt(fx * fx + fy * fy);
  // Wide integers so a huge drag cannot wrap round to "no drag".
  const long long lx = dx;
  const long long ly = dy;
  if (lx * lx + ly * ly > 0) {
    for (int group = 0; group < 3; ++group) {
      RotateRow(-fy, -fx, m + 4 * group, angle);
    }
  }
}

void SetStartupOrientation(double m[16]) {
  // Model y to the right, z down the picture, x along the line of sight.
  m[0] = 0;
  m[1] = 0;
  m[2] = 1;
  m[4] = 1;
  m[5] = 0;
  m[6] = 0;
  m[8] = 0;
  m[9] = -1;
  m[10] = 0;
}

}  // namespace torvisk
