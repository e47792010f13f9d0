#pragma once
// The model-view matrix that a left drag turns. A view matrix is sixteen
// doubles, column-major as glLoadMatrixd takes it: element 4c + r is row r,
// column c. The turns work on any such matrix the caller holds (the
// window's ViewMatrix is its own).
namespace torvisk {

// Turns m by 0.04 rad per pixel of drag about the eye axis (-dy, -dx, 0);
// (0, 0) changes nothing.
void TurnViewMatrix(double m[16], int dx, int dy);
// Sets the nine elements FormCreate sets: y to the right, z down, x along
// the line of sight; the other seven are left as they are.
void SetStartupOrientation(double m[16]);

// Rodrigues' turn of xyz[0..2] in place about the axis (u, v, 0) by angle.
void RotateRow(double u, double v, double* xyz, double angle);

}  // namespace torvisk
