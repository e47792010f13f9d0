#pragma once
// Drawing the plain mesh values of src/mesh with OpenGL.
#include "mesh/sweep.h"

// Emits the mesh into the current context. Leaves the last normal given as
// the current normal and the line width as the mesh sets it.
void DrawMesh(const Mesh& mesh);
