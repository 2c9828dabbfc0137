#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "app/core/models/video_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class OfflineVideoCard;
class OfflineVideoProvider;

// The videos kept on this device for watching without a connection: their
// number, the storage limit and one card per video to play or delete it.
// Holds nothing of its own: the body follows the offline state holder and
// reloads its list once after the page's first frame.
class OfflineLibraryScreen : public Gtk::Box {
 public:
  OfflineLibraryScreen();
  ~OfflineLibraryScreen() override;

  // What the page shows, for tests and the accessibility tree; the body's
  // widgets are rebuilt on every change of the state holder.
  Gtk::Button& backButton() { return back_; }
  Gtk::Label& titleLabel() { return title_; }
  ui::Rebuilder& body() { return body_; }
  const std::vector<OfflineVideoCard*>& cards() const { return cards_; }
  Gtk::Label* countLabel() const { return count_; }
  Gtk::Label* errorLabel() const { return error_; }
  Gtk::Button* closeErrorButton() const { return closeError_; }
  bool showsSpinner() const { return spinnerShown_; }
  bool showsEmptyState() const { return emptyShown_; }

  // Opens the confirmation dialog for the card of `videoId`.
  void confirmDelete(std::string videoId);

 protected:
  void on_map() override;

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  const AppLocalizations& texts(ui::Rebuilder* rebuilder);
  void play(VideoModel video);
  OfflineVideoProvider* holder();

  Gtk::Box bar_;
  Gtk::Button back_;
  Gtk::Label title_;
  ui::Rebuilder body_;
  std::vector<OfflineVideoCard*> cards_;
  Gtk::Label* count_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* closeError_ = nullptr;
  bool spinnerShown_ = false;
  bool emptyShown_ = false;
  bool reloaded_ = false;
  bool listening_ = false;
  // What the body shows, to skip rebuilds for changes it does not show.
  bool shownLoading_ = false;
  std::optional<std::string> shownError_;
  std::vector<nlohmann::ordered_json> shownVideos_;
  std::optional<ui::DialogHandle<bool>> deleteDialog_;
  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
