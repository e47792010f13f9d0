/*
 * Puts the state a picture was drawn from into a CSV of two lines. The header is built first and
 * the row after it, and both add their optional groups in one order under the same conditions. A
 * column added to one line needs its partner at the same place in the other, or the values after
 * it fall under wrong names.
 */
#include "io/numbers_file.h"

#include "base/number_text.h"
#include "model/helix.h"
#include "model/rope_numbers.h"
#include "mesh/scene_fit.h"
#include "model/view_framing.h"

#include <cstdio>

namespace torvisk {

std::string PictureParamsCsv(const PictureScene& scene, bool derived) {
  const PictureRequest& req = scene.request;
  const HelixState& s = scene.rope;
  std::string text = "w,R1,R2,H,Lav,K,points,rope_length,grid_density,width,height";
  for (int i = 0; i < 16; ++i) text += ",view" + std::to_string(i);
  // These end the 31 fixed columns: 11 named, 16 of the view and 4 here. Three strands with
  // derived add 1 and 5, making 37.
  text += ",xmin,ymin,xmax,ymax";
  // Two-strand pictures keep the columns they always had.
  const bool strands = req.rope.strandCount != 2;
  if (strands) text += ",strands";
  if (derived) text += ",pitch_angle_deg,torsion,packing,rope_diameter,turns_per_length";
  // So do pictures whose view was not framed by a look or a fit.
  const bool framed = req.framing.look || req.framing.fit;
  if (framed) text += ",look,fit";
  // And pictures of a rope without a core.
  const bool core = HasCore(req.rope.core);
  if (core) text += ",core_diameter,core_touches";
  text += '\n';
  // 17 significant digits let a reader get back exactly the same double.
  const auto put = [&](double v) { text += FormatDigits(v, 17); };
  const auto sep = [&] { text += ','; };
  // Used twice: in their own columns and in DeriveQuantities below.
  const double lav = AverageLength(s.R1, s.R2, s.H), k = Curvature(s.R1, s.H);
  put(s.w), sep(), put(s.R1), sep(), put(s.R2), sep(), put(s.H), sep();
  put(lav), sep(), put(k), sep();
  text += std::to_string(s.Helix1Count), sep();
  put(s.RopeLength), sep();
  text += std::to_string(s.GridDensity) + ',' + std::to_string(req.width) + ',' + std::to_string(req.height);
  double m[16];
  RequestViewMatrix(req, m);
  for (double v : m) sep(), put(v);
  for (double v : {req.xmin, req.ymin, req.xmax, req.ymax}) sep(), put(v);
  if (strands) text += ',' + std::to_string(req.rope.strandCount);
  if (derived) {
    const DerivedQuantities d =
        DeriveQuantities(req.rope.strandCount, s.w, StrandParameters{s.R1, s.H, lav, k}, s.CoreDiameter);
    for (double v : {d.pitchAngleDeg, d.torsion, d.packing, d.ropeDiameter, d.turnsPerLength}) sep(), put(v);
  }
  if (framed) {
    // A missing look leaves its field empty but keeps the comma, so a view framed by a fit alone
    // adds ",,1".
    text += ',';
    if (req.framing.look) text += ViewLookName(*req.framing.look);
    text += req.framing.fit ? ",1" : ",0";
  }
  if (core) sep(), put(s.CoreDiameter), text += s.CoreTouches ? ",1" : ",0";
  text += '\n';
  return text;
}

}  // namespace torvisk
