#include <clocale>

#include <gtest/gtest.h>

#include "tests/support/test_environment.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  quorlen::test::isolateUserDirectories();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
