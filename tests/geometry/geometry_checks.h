#pragma once
// Checks shared by the geometry tests.
#include "geometry/wk3d.h"

#include <gtest/gtest.h>

#include <string>

using namespace torvisk;

inline void expectNear(const WK3D& a, const WK3D& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The text of the TextError that f raises, or "(no error)".
template <class F>
std::string errorText(F&& f) {
  try {
    f();
  } catch (const TextError& e) {
    return e.what();
  }
  return "(no error)";
}
