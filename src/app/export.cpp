// Taking the 3D view's picture from its OpenGL context, for the picture and
// the series saves of the Graphics and Pictures pages.
#include "app/export.h"

#include "app/dispatch.h"
#include "app/file_dialog.h"
#include "app/form.h"
#include "render/gl.h"


#include <cstring>
#include <utility>

namespace {

bool NativeSaveDialog(const char* title, const char* filter, std::string* name) {
  // No overwrite prompt and no default extension: the name is used as typed.
  return ChooseFile(true, title, filter, false, name);
}

void CheckEvents(TForm1&) { Fl::check(); }

// The pixels of the back buffer, top row first.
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
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  glReadBuffer(static_cast<GLenum>(readBuffer));
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  image.rgb.resize(bottomUp.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(image.rgb.data() + static_cast<std::size_t>(y) * row,
                bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
  return image;
}

}  // namespace

SaveDialogFn SaveBitmapDialog = NativeSaveDialog;
SeriesEventsFn ProcessSeriesEvents = CheckEvents;

RgbImage CapturePanel(TForm1& form, Fl_Widget* sender) {
  if (App.GlContext.Initialized != 1) throw TextError("CapturePanel: the 3D view has no OpenGL context");
  RgbImage image;
  std::function<void()> saved = std::move(form.BeforePresent);
  struct Restore {
    TForm1& form;
    std::function<void()>& saved;
    ~Restore() { form.BeforePresent = std::move(saved); }
  } restore{form, saved};
  form.BeforePresent = [&] {
    if (saved) saved();
    image = ReadBackBuffer(form.Panel->w(), form.Panel->h());
  };
  form.PaintBoxPaint(sender);
  if (image.rgb.empty()) throw TextError("CapturePanel: the 3D view drew no frame");
  return image;
}
