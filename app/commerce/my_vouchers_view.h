#pragma once

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The learner's redeemed vouchers. Not built yet: a named control.
class MyVouchersView : public PlaceholderScreen {
 public:
  MyVouchersView();
};

}  // namespace quorlen::app
