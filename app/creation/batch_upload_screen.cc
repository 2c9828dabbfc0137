#include "app/creation/batch_upload_screen.h"

namespace quorlen::app {

BatchUploadScreen::BatchUploadScreen() : PlaceholderScreen("BatchUploadScreen") {}

std::unique_ptr<Gtk::Widget> buildBatchUploadScreen() { return std::make_unique<BatchUploadScreen>(); }

}  // namespace quorlen::app
