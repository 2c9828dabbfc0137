#include "app/feed/video_player_item.h"

#include <gtest/gtest.h>

#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {}  // namespace
}  // namespace quorlen::app
