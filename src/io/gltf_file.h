#pragma once
// glTF files of the rope: the scenes of io/gltf_scene.h written to a .glb or
// .gltf file.
#include "base/failure.h"
#include "io/gltf_scene.h"

#include <string>

namespace torvisk {

// True for a name ending in .glb or .gltf (any case); *binary tells which.
bool GltfFileExtension(const std::string& path, bool* binary = nullptr);
// .glb or .gltf by formatName's extension, whole or not at all (see
// io/file_output.h). Raises Failure with a line naming the file.
void WriteGltfFile(const std::string& path, const std::string& formatName, const GltfModel& model);

}  // namespace torvisk
