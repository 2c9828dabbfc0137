#include "app/creation/upload_screen.h"

namespace quorlen::app {

UploadScreen::UploadScreen() : PlaceholderScreen("UploadScreen") {}

}  // namespace quorlen::app
