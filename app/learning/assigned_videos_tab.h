#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "app/learning/learning_tab.h"

#include "app/learning/learning_search_bar.h"

namespace quorlen::app {

class AppLocalizations;
class LearningLoadFailure;
class MyLearningHubScreen;
class ProfileProvider;
class VideoModel;

// The hub's first tab: the search and sort bar, then the pending assigned
// videos filtered and ordered by the hub's query and key, one card each with
// the watched share and a resume position from the watch history.
class AssignedVideosTab : public LearningTab {
 public:
  explicit AssignedVideosTab(MyLearningHubScreen& hub);
  ~AssignedVideosTab() override;

  struct Card {
    std::string videoId;
    Gtk::Button* button = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Label* badge = nullptr;
    // None when the video has no due date / no status to show.
    Gtk::Label* dueChip = nullptr;
    Gtk::Label* statusChip = nullptr;
    Gtk::ProgressBar* bar = nullptr;
    std::optional<std::int64_t> startAt;
  };

  // What the last build shows.
  const std::vector<Card>& cards() const { return cards_; }

  LearningSearchBar& searchBar() { return searchBar_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder) override;
  Gtk::Widget* buildCard(const VideoModel& video, const AppLocalizations& l10n, const ProfileProvider& profile,
                         std::size_t position);

  LearningSearchBar searchBar_;

  std::vector<Card> cards_;
};

}  // namespace quorlen::app
