// Test main for the numeric modules: division by zero, invalid operations and
// overflow trap, so a NaN or an infinity fails a test loudly.
#include <fenv.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
