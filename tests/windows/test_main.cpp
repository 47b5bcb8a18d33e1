// The Windows test program: the tests, or one of the child parts the tests start.
#include <gtest/gtest.h>

#include "child_modes.h"

int main(int argc, char** argv) {
  if (auto code = wintest::runChildMode(argc, argv)) return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
