#pragma once
// The model-view matrix that a left drag turns. A view matrix is sixteen
// doubles, column-major as glLoadMatrixd takes it: element 4c + r is row r,
// column c. The turns work on any such matrix the caller holds; ViewMatrix
// is the window's own, and RotateView turns that one.
namespace torvisk {

// The window's matrix. Identity at load.
extern double ViewMatrix[16];

// Turns m by 0.04 rad per pixel of drag about the eye axis (-dy, -dx, 0);
// (0, 0) changes nothing.
void TurnViewMatrix(double m[16], int dx, int dy);
// Sets the nine elements FormCreate sets: y to the right, z down, x along
// the line of sight; the other seven are left as they are.
void SetStartupOrientation(double m[16]);

// TurnViewMatrix on ViewMatrix. Returns ViewMatrix.
double* RotateView(int dx, int dy);
// Rodrigues' turn of xyz[0..2] in place about the axis (u, v, 0) by angle.
void RotateRow(double u, double v, double* xyz, double angle);
// SetStartupOrientation on ViewMatrix, reached through RotateView(0, 0).
void SetStartupViewMatrix();

}  // namespace torvisk
