#include "render/lighting.h"

#include "render/gl.h"

namespace torvisk {

void SetupLighting() {
  static const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  static const GLfloat diffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
  static const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // A point light given under the identity model-view matrix, so it stays
  // fixed to the viewer while the scene turns.
  static const GLfloat position[4] = {-150.0f, -150.0f, -150.0f, 1.0f};
  static const GLfloat backSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};

  glEnable(GL_LIGHTING);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  // Only back faces shine; front faces keep the initial black specular.
  glMaterialfv(GL_BACK, GL_SPECULAR, backSpecular);
  glMateriali(GL_BACK, GL_SHININESS, 128);
  glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
  glEnable(GL_DEPTH_TEST);
  // Normals are passed at any length.
  glEnable(GL_NORMALIZE);
}

}  // namespace torvisk
