#pragma once
// Mesh files for printing, chosen by the file's extension: STL (binary, its
// header naming w and the strand count), OBJ (a group, vertex normals and a
// material a strand, the materials in a .mtl file beside it) or PLY (ASCII,
// or binary little-endian), OBJ and PLY with the rope's numbers in their
// comments.
#include "base/failure.h"
#include "io/rope_file_numbers.h"
#include "mesh/tube_mesh.h"
#include "model/picture_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace torvisk {

// The tube diameter a mesh may be scaled to, in file units: above 0 up to
// kMaxMeshScale.
inline constexpr double kMaxMeshScale = 1e6;
inline constexpr ValueLimit kMeshScaleLimit{0.0, kMaxMeshScale, true, false, false};
// The clearance the tubes may be shrunk by (mesh/tube_mesh.h): from 0 to
// kMaxClearance, that end excluded.
inline constexpr ValueLimit kClearanceLimit{0.0, kMaxClearance, false, true, false};

struct MeshFileContent {
  // The strands' closed tubes, in order; a file holds them one after another,
  // then the core strand's when there is one (in an OBJ the object "core", in
  // the core's colour).
  std::vector<const TriangleMesh*> strands;
  const TriangleMesh* core = nullptr;
  // Every coordinate times scale.
  double scale = 1.0;
  // Recorded in the file when given.
  std::optional<RopeFileNumbers> numbers;
  // PLY as binary little-endian instead of ASCII.
  bool binaryPly = false;
  // The OBJ's materials: strand k in the colour of slot 1 (even k) or 2.
  SceneColorTable colors = DefaultSceneColors();
};

// Whole or not at all, streamed to the file (see io/file_output.h for where
// "-", devices and links lead), the format taken from formatName's extension
// (for "-"). An OBJ's materials go to MaterialFileOf(path), written first
// and just as whole: a check of both names belongs before any work. Raises
// Failure naming the file when it is not written.
void WriteMeshFileAs(const std::string& path, const std::string& formatName, const MeshFileContent& content);
// One mesh, as one strand, without numbers.
void WriteMeshFile(const std::string& path, const TriangleMesh& mesh, double scale);
// True for a name with the extension .stl, .obj or .ply (base/file_name.h).
bool MeshFileExtensionKnown(const std::string& path);
// True for a name with the extension .obj.
bool ObjFileExtension(const std::string& path);
// The material file beside an OBJ: its name with .mtl for the extension.
std::string MaterialFileOf(const std::string& objPath);
// Raises Failure when the material file's name cannot stand in the OBJ's
// mtllib line (a control character would end the line).
void CheckMaterialFileName(const std::string& objPath);
// False when scaling leaves a triangle without area in single-precision
// numbers (what STL holds and slicers read): the scale collapses the mesh.
bool MeshKeepsItsShape(const TriangleMesh& mesh, double scale);

}  // namespace torvisk
