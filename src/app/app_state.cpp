#include "app/app_state.h"

namespace torvisk {

AppState::AppState() {
  // Slot 6, the lines along the strands, is fixed black; the swatch slots
  // (the core's too) are filled at start-up, and until then hold zero.
  for (auto& slot : SceneColors.slot)
    for (int k = 0; k < 4; ++k) slot[k] = k == 3 ? 1.0f : 0.0f;
}

AppState App;

}  // namespace torvisk
