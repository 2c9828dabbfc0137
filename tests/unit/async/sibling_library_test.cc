#include "platform/loading/sibling_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorlen::loading {
namespace {

using ::testing::HasSubstr;

void anchor() {}

// Found beside the anchor's file (the test program here), or a reason that
// names what is missing; a library that could not be opened is not tried
// again.
TEST(SiblingLibrary, FindsBesideItsAnchorOrSaysWhatIsMissing) {
  SiblingLibrary missing("libquorlen_no_such_library.so", reinterpret_cast<const void*>(&anchor));
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(missing.find("anything"), nullptr);
    EXPECT_FALSE(missing.loaded());
    EXPECT_THAT(missing.failure(), HasSubstr("libquorlen_no_such_library.so"));
  }

  SiblingLibrary libc("libc.so.6", reinterpret_cast<const void*>(&anchor));
  // Not beside the test program: its directory holds no libc.
  EXPECT_EQ(libc.find("strlen"), nullptr);
  EXPECT_THAT(libc.failure(), HasSubstr("libc.so.6"));
}

}  // namespace
}  // namespace quorlen::loading
