#pragma once
// Contact diagnostic: how close the two sampled centre lines come to each
// other, measured on the sampled polylines themselves (it should be 1, the
// tube diameter, up to the sampling's chord error).
#include "model/helix_state.h"

namespace torvisk {

// Smallest distance between the polylines of two different sampled strands,
// over every pair (for two strands: Helix1Points against Helix2Points). All
// strands are sampled with the same steps, so the distance between segment i
// of one and segment j of another depends only on j - i, and one segment per
// offset is measured. Needs every array with one count of at least 2;
// returns -1 otherwise.
double SampledContactDistance(const HelixState& s);

// Smallest distance between the segments of one sampled strand that lie at
// least half a turn apart along it (nearer ones are neighbours along the
// tube, not a contact), over every strand: 1 or more when no tube presses
// into its own next turn. -1 when the arrays are missing or unequal as
// above, or when no strand spans more than half a turn.
double SampledSelfDistance(const HelixState& s);

// Distance between the segments p0-p1 and q0-q1.
double SegmentDistance(const WK3D& p0, const WK3D& p1, const WK3D& q0, const WK3D& q1);

}  // namespace torvisk
