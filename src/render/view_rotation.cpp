#include "render/view_rotation.h"

#include <GL/gl.h>

#include <cmath>

double ViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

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

void RotateRow(double u, double v, double* xyz, double angle) {
  const double x = xyz[0];
  const double y = xyz[1];
  const double z = xyz[2];
  const double L = u * u + v * v;
  const double m = std::sqrt(L);
  const double d = u * x + v * y;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  xyz[0] = (u * d + s * m * v * z + c * (x * (v * v) - u * v * y)) / L;
  xyz[1] = (v * d + c * (y * (u * u) - u * v * x) - s * m * u * z) / L;
  xyz[2] = (c * L * z + s * m * (u * y - v * x)) / L;
}

double* RotateView(int dx, int dy) {
  const double fx = dx;
  const double fy = dy;
  const double angle = 0.04 * std::sqrt(fx * fx + fy * fy);
  // Wide integers so a huge drag cannot wrap round to "no drag".
  const long long lx = dx;
  const long long ly = dy;
  if (lx * lx + ly * ly > 0) {
    for (int group = 0; group < 3; ++group) {
      RotateRow(-fy, -fx, ViewMatrix + 4 * group, angle);
    }
  }
  return ViewMatrix;
}

void SetStartupViewMatrix() {
  double* m = RotateView(0, 0);
  // Model y to the right, z down the picture, x along the line of sight.
  m[0] = 0;
  m[1] = 0;
  m[2] = 1;
  m[4] = 1;
  m[5] = 0;
  m[6] = 0;
  m[8] = 0;
  m[9] = -1;
  m[10] = 0;
}
