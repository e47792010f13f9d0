#pragma once

namespace torvisk {

// The lighting, set once at start-up.

// Needs a current context; called once, before any matrix has changed.
void SetupLighting();

}  // namespace torvisk
