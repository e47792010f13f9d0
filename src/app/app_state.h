#pragma once
// AppState: the program-wide state of the window, the helix record plus what
// the window's handlers share. One instance, App, lives for the whole process;
// its members are built in the order below and taken down in reverse.
#include "model/helix_state.h"
#include "render/opengl.h"
#include "render/scene.h"
#include "view2d/grafvcl.h"

#include <cstdint>
#include <string>

namespace torvisk {

struct AppState : HelixState {
  OPENGL GlContext;                    // bound to the 3D panel by FormCreate
  GRAFVCL ViewWindow;                  // bound to the 3D paint box by FormCreate
  SceneColorTable SceneColors{};       // slots 0..5 loaded from the swatches
  std::int32_t WChangeBusy = 0;        // re-entry guard of SBarWsrChange
  double SeriesWStart = 0.0;
  double SeriesWEnd = 1.0;
  std::int32_t SeriesCount = 50;
  std::int32_t LastMouseX = 0;
  std::int32_t LastMouseY = 0;

  AppState();
};

extern AppState App;

}  // namespace torvisk
