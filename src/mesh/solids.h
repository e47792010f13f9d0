#pragma once
// The two solids the scene places at the strand ends and under the rope:
// closed, centred at the origin, outward normals, outside counter-clockwise.
#include "mesh/sweep.h"

namespace torvisk {

// Quad strips from pole to pole, slices round the z axis, stacks along it.
Mesh BuildSolidSphere(double radius, int slices = 24, int stacks = 16);
// Six quads with edges dx, dy, dz along x, y, z.
Mesh BuildSolidBox(double dx, double dy, double dz);

}  // namespace torvisk
