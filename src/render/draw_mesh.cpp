#include "render/draw_mesh.h"

#include "render/gl.h"

namespace {

GLenum glMode(PrimitiveKind kind) {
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

}  // namespace

void DrawMesh(const Mesh& mesh) {
  for (const MeshPrimitive& p : mesh.primitives) {
    if (p.lineWidthBefore > 0.0f) glLineWidth(p.lineWidthBefore);
    const GLsizei n = static_cast<GLsizei>(p.VertexCount());
    const bool perVertex = p.PerVertexNormals();
    if (!perVertex && p.normals.size() == 3) glNormal3fv(p.normals.data());
    if (n > 0) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, p.vertices.data());
      if (perVertex) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, p.normals.data());
      }
      glDrawArrays(glMode(p.mode), 0, n);
      if (perVertex) glDisableClientState(GL_NORMAL_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
      // After an array draw the current normal is undefined; one vertex at a
      // time would have left the last normal given, which the discs rely on.
      if (perVertex) glNormal3fv(p.normals.data() + p.normals.size() - 3);
    }
    if (p.lineWidthAfter > 0.0f) glLineWidth(p.lineWidthAfter);
  }
}
