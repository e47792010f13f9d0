/*
 * Reads the frame into a scratch buffer in OpenGL's bottom-up row order, then copies the rows in
 * reverse into the returned image.
 */
#include "render/read_back.h"

#include "render/gl.h"

#include <cstring>
#include <vector>

namespace torvisk {

RgbImage ReadBackBuffer(int width, int height) {
  RgbImage image;
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> bottomUp(row * static_cast<std::size_t>(height));
  GLint packAlignment = 4, readBuffer = GL_BACK;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  // Rows of three-byte pixels must follow without padding: at alignment 4, a width of 5 would take
  // 16 bytes a row, not the 15 allotted.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  glReadBuffer(static_cast<GLenum>(readBuffer));
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  image.rgb.resize(bottomUp.size());
  // With height 3, y = 0 takes row 2.
  for (int y = 0; y < height; ++y)
    std::memcpy(image.rgb.data() + static_cast<std::size_t>(y) * row,
                bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
  return image;
}

}  // namespace torvisk
