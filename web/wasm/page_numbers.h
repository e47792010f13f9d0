#pragma once
// The numbers of a rope as `torvisk params --derived --strands N` prints
// them: its columns, their header and its CSV row. Apart from the rest of
// the entry point because io/gltf_scene.h and model/rope_numbers.h each name
// a RopeNumbers of their own.
#include "model/helix_state.h"

#include <string>

namespace torvisk {

enum PageColumn : int {
  kColW, kColR1, kColR2, kColH, kColLav, kColK, kColPoints, kColStrands,
  kColPitchAngle, kColTorsion, kColPacking, kColRopeDiameter, kColTurnsPerLength, kColTwistPerTurn,
  kColWrithePerTurn, kColCoreDiameter, kColCoreTouches, kPageColumns
};
// The core's columns come last, and only with a core, as the command
// prints them.
inline constexpr const char* kCoreColumns = ",core_diameter,core_touches";
inline constexpr const char* kPageNumbersHeader =
    "w,R1,R2,H,Lav,K,points,strands,pitch_angle_deg,torsion,packing,rope_diameter,turns_per_length,"
    "twist_per_turn,writhe_per_turn,core_diameter,core_touches";

// The row for the sampled rope s made at shape ratio w, computed as the
// command computes it, into out (the core's columns 0 without a core);
// returns the header and the row as CSV (17 significant digits, as the
// command prints them), and in *core whether the rope has a core.
std::string PageNumbersRow(const HelixState& s, double w, double out[kPageColumns], bool* core);

}  // namespace torvisk
