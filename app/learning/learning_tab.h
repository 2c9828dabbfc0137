#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "platform/async/task.h"
#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class LearningLoadFailure;
class MyLearningHubScreen;
class ProfileProvider;

// What the hub's tabs share: a pullable list rebuilt from its state holder,
// which shows a spinner while the holder loads, a failure with a retry when
// the read failed, its empty state or its rows.
class LearningTab : public Gtk::Box {
 public:
  ~LearningTab() override;

  // What the last build shows.
  bool showsSpinner() const { return spinner_; }
  LearningLoadFailure* failure() const { return failure_; }
  Gtk::Widget* emptyState() const { return empty_; }
  ui::PullToRefresh& pull() { return pull_; }
  ui::Rebuilder& body() { return body_; }

  // A left-aligned plain-text label with its own style rules.
  static Gtk::Label* label(std::string_view text, const std::string& css = {});

 protected:
  LearningTab(MyLearningHubScreen& hub, ui::PullToRefresh::Reload reload);

  // Makes the list of one build; called by body() whenever it rebuilds.
  virtual std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder) = 0;
  // The hub's texts for a build, which is made again after each change of
  // language.
  const AppLocalizations& textsOf(ui::Rebuilder& rebuilder);
  // A new list column, with nothing shown yet.
  std::unique_ptr<Gtk::Box> startList(int spacing, int top);
  void addSpinner(Gtk::Box& list);
  void addFailure(Gtk::Box& list, const std::string& message, const std::string& retryText,
                  std::function<void()> retry);
  // A spinner while the holder loads, the failure with the hub's retry when
  // its list could not be read; true when the rows are to be shown.
  bool addLoadState(Gtk::Box& list, bool loading, bool failed, const std::string& message, std::function<void()> retry);
  // The centred card shown when there is nothing to list; `iconColor` may
  // be null (the theme's colour).
  void addEmptyState(Gtk::Box& list, const char* icon, const char* iconColor, std::string_view title,
                     std::string_view text);
  // Room below the last row, then everything shown.
  static void finishList(Gtk::Box& list);
  // The profile tabs' pull: the provider's load runs on its own, so it ends
  // (and clears its loading flag) even when the hub closes first.
  static async::Task<void> reloadProfile(ProfileProvider* profile);

  MyLearningHubScreen& hub_;

 private:
  ui::PullToRefresh pull_;
  ui::Rebuilder body_;
  bool spinner_ = false;
  LearningLoadFailure* failure_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
};

}  // namespace quorlen::app
