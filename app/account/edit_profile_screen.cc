#include "app/account/edit_profile_screen.h"

namespace quorlen::app {

EditProfileScreen::EditProfileScreen() : PlaceholderScreen("EditProfileScreen") {}

}  // namespace quorlen::app
