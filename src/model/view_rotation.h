#pragma once
// The model-view matrix that a left drag turns.
#include <cstring>

namespace torvisk {

// Column-major, as glLoadMatrixd takes it: element 4c + r is row r, column c.
// Identity at load.
extern double ViewMatrix[16];

// Turns ViewMatrix by 0.04 rad per pixel of drag about the eye axis
// (-dy, -dx, 0); (0, 0) changes nothing. Returns ViewMatrix.
double* RotateView(int dx, int dy);
// Rodrigues' turn of xyz[0..2] in place about the axis (u, v, 0) by angle.
void RotateRow(double u, double v, double* xyz, double angle);
// The nine elements FormCreate sets: y to the right, z down, x along the line of sight.
void SetStartupViewMatrix();

// Keeps ViewMatrix as it was when made and puts it back when it goes, for
// code that turns the program-wide matrix to draw one picture.
class SavedViewMatrix {
 public:
  SavedViewMatrix() { std::memcpy(saved_, ViewMatrix, sizeof saved_); }
  ~SavedViewMatrix() { std::memcpy(ViewMatrix, saved_, sizeof saved_); }
  SavedViewMatrix(const SavedViewMatrix&) = delete;
  SavedViewMatrix& operator=(const SavedViewMatrix&) = delete;

 private:
  double saved_[16];
};

}  // namespace torvisk
