/*
 * Turns mesh primitives into fixed-function OpenGL calls that read client-side vertex arrays.
 * DrawMesh brackets each array draw with BeginPrimitive and EndPrimitive, and the
 * ApplyPrimitiveState path replays only the line width and normal changes. Both paths must change
 * together, because later primitives inherit that state.
 */
#include "render/draw_mesh.h"

#include "render/gl.h"

namespace torvisk {

unsigned int PrimitiveGlMode(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::Triangles:
      return GL_TRIANGLES;
    case PrimitiveKind::Quads:
      return GL_QUADS;
    case PrimitiveKind::QuadStrip:
      return GL_QUAD_STRIP;
    case PrimitiveKind::TriangleFan:
      return GL_TRIANGLE_FAN;
    case PrimitiveKind::LineStrip:
      return GL_LINE_STRIP;
  }
  return GL_TRIANGLES;
}

bool BeginPrimitive(const MeshPrimitive& p) {
  if (p.lineWidthBefore > 0.0f) glLineWidth(p.lineWidthBefore);
  const bool perVertex = p.PerVertexNormals();
  if (!perVertex && p.normals.size() == 3) glNormal3fv(p.normals.data());
  // The width and single normal above are set even for an empty primitive; false tells the caller
  // to skip both the draw and EndPrimitive.
  if (p.VertexCount() == 0) return false;
  glEnableClientState(GL_VERTEX_ARRAY);
  // OpenGL keeps only the pointer, so p's vectors must stay alive and unchanged until the draw
  // call has read them.
  glVertexPointer(3, GL_FLOAT, 0, p.vertices.data());
  if (perVertex) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, p.normals.data());
  }
  return true;
}

void EndPrimitive(const MeshPrimitive& p, bool leaveLastNormal) {
  const bool perVertex = p.PerVertexNormals();
  if (perVertex) glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  // Three floats per normal: with 12 floats the last normal starts at index 9.
  if (leaveLastNormal && perVertex) glNormal3fv(p.normals.data() + p.normals.size() - 3);
}

void ApplyPrimitiveState(const MeshPrimitive& p) {
  if (p.lineWidthBefore > 0.0f) glLineWidth(p.lineWidthBefore);
  const bool perVertex = p.PerVertexNormals();
  if (!perVertex && p.normals.size() == 3) glNormal3fv(p.normals.data());
  if (p.VertexCount() > 0 && perVertex) glNormal3fv(p.normals.data() + p.normals.size() - 3);
  if (p.lineWidthAfter > 0.0f) glLineWidth(p.lineWidthAfter);
}

void ApplyMeshState(const Mesh& mesh) {
  for (const MeshPrimitive& p : mesh.primitives) ApplyPrimitiveState(p);
}

void DrawMesh(const Mesh& mesh) {
  for (const MeshPrimitive& p : mesh.primitives) {
    if (BeginPrimitive(p)) {
      glDrawArrays(PrimitiveGlMode(p.mode), 0, static_cast<GLsizei>(p.VertexCount()));
      EndPrimitive(p, true);
    }
    if (p.lineWidthAfter > 0.0f) glLineWidth(p.lineWidthAfter);
  }
}

}  // namespace torvisk
