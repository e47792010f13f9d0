#pragma once
// Mesh files for printing: STL (binary), OBJ or PLY (ASCII), chosen by the
// file's extension.
#include "base/failure.h"
#include "mesh/tube_mesh.h"

#include <string>

namespace torvisk {

// The tube diameter a mesh may be scaled to, in file units: above 0 up to
// kMaxMeshScale.
inline constexpr double kMaxMeshScale = 1e6;
inline constexpr ValueLimit kMeshScaleLimit{0.0, kMaxMeshScale, true, false, false};

// Every coordinate times scale. Whole or not at all, streamed to the file
// (see io/file_output.h for where "-", devices and links lead).
bool WriteMeshFile(const std::string& path, const TriangleMesh& mesh, double scale, std::string* error);
// The same, with the format taken from formatName's extension (for "-").
bool WriteMeshFileAs(const std::string& path, const std::string& formatName, const TriangleMesh& mesh, double scale,
                     std::string* error);
// True for a name with the extension .stl, .obj or .ply (base/file_name.h).
bool MeshFileExtensionKnown(const std::string& path);
// False when scaling leaves a triangle without area in single-precision
// numbers (what STL holds and slicers read): the scale collapses the mesh.
bool MeshKeepsItsShape(const TriangleMesh& mesh, double scale);

}  // namespace torvisk
