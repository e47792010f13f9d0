#pragma once
// glTF 2.0 scenes of the rope, made in memory: binary .glb, or .gltf with
// its buffer inside as a data URI, handed to a sink a piece at a time (no
// files here, so the page's WebAssembly makes its .glb with this code too;
// io/gltf_file.h writes them). One mesh per part (each strand, and the props
// when asked for), each with its material in the part's colour, vertex
// normals and indices (shared by parts with the same triangles: the strands
// of a rope), the positions' bounding box in their accessor. Lengths are the
// model's (a tube diameter is 1) times the scale, and glTF reads them as
// metres. The scene stands upright: the rope's axis (z) becomes glTF's up
// (+y) through the root node's turn. The rope's numbers go into the extras
// of the asset, of the scene and of every node (what importers such as
// modelling programs keep as the objects' own properties).
#include "io/rope_file_numbers.h"
#include "mesh/rope_scene.h"
#include "mesh/shaded_mesh.h"
#include "model/helix_state.h"
#include "model/picture_settings.h"
#include "model/rope.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torvisk {

// The parts shaded and laid out in the one buffer, ready to be written.
struct GltfPart {
  std::string name;
  int colorSlot = 0;
  bool closed = false;
  ShadedMesh mesh;
  std::vector<PartPlacement> placements;
};
struct GltfModel {
  std::vector<GltfPart> parts;
  SceneColorTable colors{};
  RopeFileNumbers numbers;
  double scale = 1.0;  // metres a tube diameter
  // Positions as 16-bit and normals as 8-bit whole numbers
  // (KHR_mesh_quantization): a third smaller, for showing rather than
  // for making.
  bool quantized = false;
};

// Shades every part (taking their triangles; parts is left empty), with
// lengths times scale.
GltfModel MakeGltfModel(std::vector<ScenePart>& parts, const SceneColorTable& colors, const RopeFileNumbers& numbers,
                        double scale);

// Takes bytes as they are made; false stops the writing.
using ByteSink = std::function<bool(const void* data, std::size_t size)>;

// The .glb file's bytes, handed to sink a piece at a time. False when the
// sink refused, or the model does not fit the format's 4 GiB.
bool EmitGlb(const GltfModel& model, const ByteSink& sink);
// The .gltf text, its buffer as a base64 data URI.
bool EmitGltfText(const GltfModel& model, const ByteSink& sink);
// The .glb file's length in bytes.
std::uint64_t GlbLength(const GltfModel& model);
// At least GlbLength of any model with the same meshes as this one: its
// binary part is the same, and every number of its text may be as long as
// a number is written (24 characters).
std::uint64_t GlbLengthBound(const GltfModel& model);
// The bounding box of the whole scene in glTF's axes (y up), in metres.
void SceneBounds(const GltfModel& model, double min[3], double max[3]);

// base64 of the bytes given to Put, handed on to sink in pieces; Finish
// writes the last group and its padding.
class Base64Sink {
 public:
  explicit Base64Sink(ByteSink sink) : sink_(std::move(sink)) {}
  bool Put(const void* data, std::size_t size);
  bool Finish();

 private:
  bool drain();
  ByteSink sink_;
  unsigned char carry_[3] = {};
  int carried_ = 0;
  std::string out_;
};

}  // namespace torvisk
