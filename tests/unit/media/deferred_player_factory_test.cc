/*
 * Checks that loading the media code is put off until a player is wanted. The deferred factory
 * receives a function that makes the real factory, calls it on the first create and then passes
 * requests on to the result. The last test looks at the real library through the list of files
 * mapped into the process.
 */
#include "platform/media/deferred_player_factory.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/media/media_error.h"
#include "platform/media/media_library.h"
#include "tests/support/test_support.h"

namespace quorlen::media {
namespace {

using Kind = MediaPlayerFactory::Kind;

// Records the kinds asked for; its players are empty.
class RecordingFactory final : public MediaPlayerFactory {
 public:
  explicit RecordingFactory(std::vector<Kind>& asked) : asked_(asked) {}
  std::shared_ptr<MediaPlayer> create(Kind kind) override {
    asked_.push_back(kind);
    return nullptr;
  }

 private:
  // A reference to the test's vector, because the deferred factory owns this object and the test
  // cannot reach it afterwards.
  std::vector<Kind>& asked_;
};

TEST(DeferredPlayerFactory, MakesTheRealFactoryOnTheFirstPlayerOnceAndPassesTheKindOn) {
  int made = 0;
  std::vector<Kind> asked;
  DeferredPlayerFactory factory([&] {
    ++made;
    return std::make_unique<RecordingFactory>(asked);
  });
  EXPECT_EQ(made, 0);
  factory.create(Kind::AudioOnly);
  // Without an argument the kind is Video, which the second recorded entry confirms.
  factory.create();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(asked, (std::vector<Kind>{Kind::AudioOnly, Kind::Video}));
}

TEST(DeferredPlayerFactory, WithoutTheLibraryEveryPlayerFailsAsAnEngineThatCannotStart) {
  int attempts = 0;
  DeferredPlayerFactory factory([&]() -> std::unique_ptr<MediaPlayerFactory> {
    ++attempts;
    throw MediaError(MediaError::Kind::EngineUnavailable, "the media library could not be loaded: not found");
  });
  for (int round = 0; round < 2; ++round) {
    try {
      factory.create();
      ADD_FAILURE() << "a player without the library";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::EngineUnavailable);
    }
  }
  // A failed attempt is not remembered: each create calls the function again, so two rounds give
  // two attempts.
  EXPECT_EQ(attempts, 2);
}

// This program does not link the media library: what is mapped is what
// MediaLibrary opened beside the platform's.
TEST(MediaLibrary, IsFoundBesideThePlatformOnlyWhenFirstAskedAndGivesBothCreatingFunctions) {
  // Holds only if nothing earlier in this process has asked for a library symbol.
  EXPECT_FALSE(test::mapsFile("/libquorlen_media.so")) << "the media library was loaded with the program";
  EXPECT_FALSE(MediaLibrary::loaded());
  EXPECT_NE(MediaLibrary::symbol(MediaLibrary::kNewPlayerFactory), nullptr);
  EXPECT_NE(MediaLibrary::symbol(MediaLibrary::kNewVideoSurface), nullptr);
  EXPECT_TRUE(MediaLibrary::loaded());
  EXPECT_TRUE(test::mapsFile("/libquorlen_media.so"));
  try {
    MediaLibrary::symbol("quorlen_media_no_such_function");
    ADD_FAILURE() << "a name the library does not have";
  } catch (const MediaError& e) {
    // A missing function is reported with the same kind as a missing library, so callers have one
    // case to handle.
    EXPECT_EQ(e.kind(), MediaError::Kind::EngineUnavailable);
  }
}

}  // namespace
}  // namespace quorlen::media
