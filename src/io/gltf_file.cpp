/*
 * Checks the name's extension and the 4 GiB limit before a file is opened, then streams the model
 * into an OutputFile, so a refused save leaves the target untouched.
 */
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

void WriteGltfFile(const std::string& path, const std::string& formatName, const GltfModel& model) {
  bool binary = false;
  if (!GltfFileExtension(formatName, &binary))
    throw Failure("Cannot save \"" + path + "\": the name must end in .glb or .gltf");
  if (binary && GlbLength(model) > std::numeric_limits<std::uint32_t>::max())
    throw Failure("Cannot save \"" + path + "\": the scene passes the 4 GiB a .glb file can hold");
  OutputFile file;
  file.Open(path);
  // A failed Write returns false through the sink and stops the emitter early; Commit then raises
  // the reason.
  const ByteSink sink = [&file](const void* d, std::size_t n) { return file.Write(d, n); };
  if (binary)
    EmitGlb(model, sink);
  else
    EmitGltfText(model, sink);
  file.Commit();
}

}  // namespace torvisk
