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

// How near each sampled strand comes to its own next turn: the smallest
// distance from a strand's first point to the same strand's polyline over the
// offsets from 3/4 to 5/4 of a turn along it (the part of the next turn on the
// same side of the axis; the stretch's ends cut out of their segments), over
// every strand. By the screw symmetry of the sampling every point sees the
// same. It converges, as the chords shorten, to R sqrt(NextTurnContact(c).gap)
// (model/strands.h): 1 or more when no tube presses into its own next turn.
// -1 when the arrays are missing or unequal as above, when the strands do
// not reach 5/4 of a turn, or for a single strand whose distance is least at
// the stretch's near end (it only rises from there: past the optimal helix
// the next turn makes no approach, the curvature keeps the turns apart).
double SampledSelfDistance(const HelixState& s);

// Distance between the segments p0-p1 and q0-q1.
double SegmentDistance(const WK3D& p0, const WK3D& p1, const WK3D& q0, const WK3D& q1);

}  // namespace torvisk
