#pragma once

#include <functional>

#include "platform/services/file_chooser.h"

namespace Gtk {
class Window;
}

namespace quorlen::services {

// Open and save dialogs over Gtk::FileChooserNative (the desktop portal when
// the app runs sandboxed, GTK's own dialog otherwise). The dialog is modal to
// the window `parent` returns at the time of the call, if any. Results arrive
// through the response signal, never a nested main loop; destroying the
// awaiting task closes the dialog.
class GtkFileChooserService final : public FileChooser {
 public:
  using ParentWindow = std::function<Gtk::Window*()>;

  explicit GtkFileChooserService(ParentWindow parent = {});

  async::Task<std::optional<std::filesystem::path>> openFile(OpenFileOptions options) override;
  async::Task<std::vector<std::filesystem::path>> openFiles(OpenFileOptions options) override;
  async::Task<std::optional<std::filesystem::path>> saveFile(SaveFileOptions options) override;

 private:
  ParentWindow parent_;
};

}  // namespace quorlen::services
