#pragma once
// The lighting of the scene (one positional light, the materials' shine),
// set once for each context.
namespace torvisk {

// Needs a current context; called once, before any matrix has changed.
void SetupLighting();

}  // namespace torvisk
