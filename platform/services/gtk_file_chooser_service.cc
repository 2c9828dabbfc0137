/*
 * Runs GTK's native open and save dialogs as coroutines. Each public method builds a dialog, adds
 * its own settings, awaits the response and only then reads the chosen paths, so the dialog has to
 * outlive the wait; the coroutine's local reference keeps it alive. The response travels from the
 * GTK signal through an idle callback back into the coroutine. Everything here belongs on the main
 * loop's thread.
 */
#include "platform/services/gtk_file_chooser_service.h"

#include <coroutine>
#include <utility>

#include <gtkmm.h>

#include "platform/log/log.h"

namespace quorlen::services {
namespace {

using std::filesystem::path;

// Shows a native dialog and resumes with its response id.
class NativeDialogResponse {
 public:
  // By reference: a converted RefPtr temporary inside the co_await
  // expression is one g++ 12 may unreference twice.
  explicit NativeDialogResponse(const Glib::RefPtr<Gtk::FileChooserNative>& dialog) : dialog_(dialog) {}
  // Only moved before await_suspend, when nothing refers to `this` yet.
  NativeDialogResponse(NativeDialogResponse&& other) noexcept : dialog_(std::move(other.dialog_)) {}
  NativeDialogResponse& operator=(NativeDialogResponse&&) = delete;
  // Covers each stage at which the task can be destroyed. A pending idle would resume a dead
  // coroutine, so it is removed; the signal is disconnected before hiding, so the dialog cannot
  // call back into this object. After a response showing_ is false and the dialog is left alone.
  ~NativeDialogResponse() {
    if (idle_) g_source_remove(idle_);
    connection_.disconnect();
    // The awaiting task is gone while the user still sees the dialog.
    if (showing_ && dialog_) dialog_->hide();
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    // Connected before the dialog is shown, so that no response can be missed. The slot captures
    // this, which is why the object must not move from here on.
    connection_ = dialog_->signal_response().connect([this](int response) { onResponse(response); });
    showing_ = true;
    dialog_->show();
  }
  int await_resume() const noexcept { return response_; }

 private:
  void onResponse(int response) {
    // Only the first response counts; a second one would schedule another resume of the same
    // coroutine.
    if (!showing_) return;
    showing_ = false;
    response_ = response;
    connection_.disconnect();
    // Resumed from an idle, not inside the dialog's own signal emission: the
    // coroutine drops the last reference to the dialog.
    idle_ = g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<NativeDialogResponse*>(data);
          // Cleared before resuming, because the resumed coroutine destroys this object and its
          // destructor would otherwise remove the source that is still being dispatched. After
          // resume() self is dangling and must not be touched.
          self->idle_ = 0;
          self->handle_.resume();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  Glib::RefPtr<Gtk::FileChooserNative> dialog_;
  sigc::connection connection_;
  std::coroutine_handle<> handle_;
  int response_ = Gtk::RESPONSE_NONE;
  bool showing_ = false;
  guint idle_ = 0;
};

// Without a parent the dialog is not modal. Within one filter the patterns and MIME types are
// alternatives: a file matching either is shown.
Glib::RefPtr<Gtk::FileChooserNative> makeDialog(Gtk::Window* parent, const std::string& title,
                                                Gtk::FileChooserAction action, const std::vector<FileFilter>& filters,
                                                const std::optional<path>& initialDirectory) {
  auto dialog =
      parent ? Gtk::FileChooserNative::create(title, *parent, action) : Gtk::FileChooserNative::create(title, action);
  dialog->set_modal(parent != nullptr);
  dialog->set_local_only(true);
  for (const auto& f : filters) {
    auto filter = Gtk::FileFilter::create();
    filter->set_name(f.name);
    for (const auto& pattern : f.patterns) filter->add_pattern(pattern);
    for (const auto& mime : f.mimeTypes) filter->add_mime_type(mime);
    dialog->add_filter(filter);
  }
  if (initialDirectory) dialog->set_current_folder(initialDirectory->string());
  return dialog;
}

// Cancelling, closing the dialog and choosing only non-local files all give an empty list, so
// callers cannot tell them apart. With one local and one remote file chosen, the local one is
// still returned.
std::vector<path> acceptedPaths(const Glib::RefPtr<Gtk::FileChooserNative>& dialog, int response) {
  std::vector<path> paths;
  if (response != Gtk::RESPONSE_ACCEPT) return paths;
  for (const auto& file : dialog->get_files()) {
    std::string local = file->get_path();
    if (local.empty()) {
      log::warning("File chooser: ignored a chosen file that is not on a local disk");
      continue;
    }
    paths.emplace_back(std::move(local));
  }
  return paths;
}

}  // namespace

GtkFileChooserService::GtkFileChooserService(ParentWindow parent) : parent_(std::move(parent)) {}

async::Task<std::optional<path>> GtkFileChooserService::openFile(OpenFileOptions options) {
  auto dialog = makeDialog(parent_ ? parent_() : nullptr, options.title, Gtk::FILE_CHOOSER_ACTION_OPEN, options.filters,
                           options.initialDirectory);
  const int response = co_await NativeDialogResponse(dialog);
  auto paths = acceptedPaths(dialog, response);
  // front() needs at least one path, so the empty case is answered first.
  if (paths.empty()) co_return std::nullopt;
  co_return std::move(paths.front());
}

async::Task<std::vector<path>> GtkFileChooserService::openFiles(OpenFileOptions options) {
  auto dialog = makeDialog(parent_ ? parent_() : nullptr, options.title, Gtk::FILE_CHOOSER_ACTION_OPEN, options.filters,
                           options.initialDirectory);
  // Has to be set before the dialog is awaited, since awaiting is what shows it.
  dialog->set_select_multiple(true);
  const int response = co_await NativeDialogResponse(dialog);
  co_return acceptedPaths(dialog, response);
}

async::Task<std::optional<path>> GtkFileChooserService::saveFile(SaveFileOptions options) {
  auto dialog = makeDialog(parent_ ? parent_() : nullptr, options.title, Gtk::FILE_CHOOSER_ACTION_SAVE, options.filters,
                           options.initialDirectory);
  // For an existing file the user is asked before the dialog accepts, so a returned path may name
  // a file that will be replaced.
  dialog->set_do_overwrite_confirmation(true);
  if (!options.suggestedName.empty()) dialog->set_current_name(options.suggestedName);
  const int response = co_await NativeDialogResponse(dialog);
  auto paths = acceptedPaths(dialog, response);
  if (paths.empty()) co_return std::nullopt;
  co_return std::move(paths.front());
}

}  // namespace quorlen::services
