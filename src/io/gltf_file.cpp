#include "io/gltf_file.h"

#include "base/file_name.h"
#include "io/file_output.h"

#include <limits>

namespace torvisk {

bool GltfFileExtension(const std::string& path, bool* binary) {
  const bool glb = HasExtension(path, ".glb");
  if (binary) *binary = glb;
  return glb || HasExtension(path, ".gltf");
}

bool WriteGltfFile(const std::string& path, const std::string& formatName, const GltfModel& model,
                   std::string* error) {
  bool binary = false;
  if (!GltfFileExtension(formatName, &binary)) {
    if (error) *error = "Cannot save \"" + path + "\": the name must end in .glb or .gltf";
    return false;
  }
  if (binary && GlbLength(model) > std::numeric_limits<std::uint32_t>::max()) {
    if (error) *error = "Cannot save \"" + path + "\": the scene passes the 4 GiB a .glb file can hold";
    return false;
  }
  OutputFile file;
  if (!file.Open(path, error)) return false;
  const ByteSink sink = [&file](const void* d, std::size_t n) { return file.Write(d, n); };
  if (binary)
    EmitGlb(model, sink);
  else
    EmitGltfText(model, sink);
  return file.Commit(error);
}

}  // namespace torvisk
