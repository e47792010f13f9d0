#pragma once
// Drawing the plain mesh values of src/mesh with OpenGL.
#include "mesh/sweep.h"

namespace torvisk {

// Emits the mesh into the current context. Leaves the last normal given as
// the current normal and the line width as the mesh sets it.
void DrawMesh(const Mesh& mesh);

// The state a primitive is drawn with, shared by every way of drawing it:
// its line width before, its one normal, and its vertex (and per-vertex
// normal) arrays. False when it has no vertices; then no array is enabled.
bool BeginPrimitive(const MeshPrimitive& p);
// Disables what BeginPrimitive enabled. With leaveLastNormal the last normal
// given becomes current: after an array draw the current normal is
// undefined, and one vertex at a time would have left the last one, which
// the discs rely on.
void EndPrimitive(const MeshPrimitive& p, bool leaveLastNormal);
// Leaves the state drawing the primitive (or the mesh) with DrawMesh would
// leave, the line width and the current normal, without drawing anything:
// what a range of pieces drawn elsewhere (another process) would have set
// before the pieces drawn here.
void ApplyPrimitiveState(const MeshPrimitive& p);
void ApplyMeshState(const Mesh& mesh);
// The OpenGL mode (a GLenum) a primitive's kind is drawn in.
unsigned int PrimitiveGlMode(PrimitiveKind kind);

}  // namespace torvisk
