#include "app/app_state.h"

namespace torvisk {

AppState::AppState() {
  // Slot 6, the lines along the strands, is fixed black; the swatch slots are
  // filled at start-up, and until then hold zero.
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 4; ++k) SceneColors.slot[i][k] = 0.0f;
  for (int i = 0; i < 7; ++i) SceneColors.slot[i][3] = 1.0f;
}

AppState App;

}  // namespace torvisk
