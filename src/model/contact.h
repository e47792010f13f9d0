#pragma once
// Contact diagnostic: how close the two sampled centre lines come to each
// other, measured on the sampled polylines themselves (it should be 1, the
// tube diameter, up to the sampling's chord error).
#include "model/helix_state.h"

// Smallest distance between the polyline through Helix1Points and the one
// through Helix2Points. Both strands are sampled with the same steps, so the
// distance between segment i of one and segment j of the other depends only
// on j - i, and one segment per offset is measured. Needs both arrays with
// equal counts of at least 2; returns -1 otherwise.
double SampledContactDistance(const HelixState& s);

// Distance between the segments p0-p1 and q0-q1.
double SegmentDistance(const WK3D& p0, const WK3D& p1, const WK3D& q0, const WK3D& q1);
