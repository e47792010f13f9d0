// Taking the 3D view's picture from its OpenGL context, for the picture and
// the series saves of the Graphics and Pictures pages.
#include "app/export.h"

#include "app/form.h"
#include "render/read_back.h"


#include <cstring>
#include <utility>

namespace torvisk {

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
  // A saved picture is always a finished frame: the one begun here is drawn
  // to the end at once.
  form.PaintBoxPaint(sender);
  form.FinishFrame();
  if (image.rgb.empty()) throw TextError("CapturePanel: the 3D view drew no frame");
  return image;
}

}  // namespace torvisk
