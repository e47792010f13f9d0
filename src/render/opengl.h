#pragma once
// OPENGL: one GLX rendering context bound to one X window, and the
// presentation of its frames. Failures of the window system are reported
// through ShowBlad and never stop the program; misuse raises TextError.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// GLX's own records, known here by name only, so that the window's code
// sees no GL header: GLXContext and GLXFBConfig are pointers to them.
struct __GLXcontextRec;
struct __GLXFBConfigRec;

namespace torvisk {

// The handle of a GLX rendering context (a GLXContext).
using GlxContextHandle = ::__GLXcontextRec*;

class OPENGL {
 public:
  unsigned char Initialized;  // 1 from the end of Inicjuj until Usun
  Window hWnd;                // the window given to Inicjuj
  GlxContextHandle hRC;       // the context made by CreateContext
  Display* hDC;               // the display connection taken for the window

  OPENGL();
  ~OPENGL();
  OPENGL(const OPENGL&) = delete;
  OPENGL& operator=(const OPENGL&) = delete;

  // Raises "OPENGL::Inicjuj(HWND): Brak podanego uchwytu" for window 0.
  virtual void Inicjuj(Window window);
  virtual void Usun();
  // Raises "OPENGL::SwapBuffers(): Proba zzucania obrazu na niezainic. objekt"
  // when unbound; otherwise presents and returns nonzero on success.
  int SwapBuffers();
  void CreateContext();

  // Lighting and view rotation, carried by the class. RotateView turns the
  // view matrix it is given (the window passes its ViewMatrix) and returns it.
  void SetupLighting();
  double* RotateView(double viewMatrix[16], int dx, int dy);

  // The display connection every binding uses (the toolkit's own).
  static void UseDisplay(Display* display);
  // The visual of the framebuffer configuration CreateContext asks for
  // (double buffer, RGBA, depth, stencil, accumulation). X fixes a window's
  // visual when the window is made, so the 3D panel's window must be made
  // with this visual. Owned by the class; null when none matches.
  static XVisualInfo* ChooseVisual(Display* display);

 private:
  bool ownsDisplay_ = false;        // hDC was opened here and is closed on release
  ::__GLXFBConfigRec* config_ = nullptr;  // the GLXFBConfig chosen for hDC, null when none fits
};

}  // namespace torvisk
