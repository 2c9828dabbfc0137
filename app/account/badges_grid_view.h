#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "app/core/models/badge_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/ui/theme/color.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class GamificationProvider;

// Every badge the learner's company has configured, unlocked ones in their
// colour and locked ones greyed out; a click opens the badge's details. Asks
// for a fresh list once each time it is created; renders what
// GamificationProvider holds. Its height is that of its content (the page
// around it scrolls).
class BadgesGridView : public Gtk::Box {
 public:
  BadgesGridView();
  ~BadgesGridView() override;

  // Columns for a window of `width` pixels.
  static int columnsForWidth(int width);
  // Icon-theme symbol and colour of a badge's icon key (exact match).
  static const char* iconName(const std::string& key);
  static ui::Color colour(const std::string& key);
  // The requirement still to meet, in the given language.
  static std::string requirementText(const BadgeModel& badge, const AppLocalizations& l10n);
  // dd/MM/yyyy of the date as the badge carries it.
  static std::string formatDate(DateTime date);

  // Opens the detail dialog of `badge` as it is now.
  void showBadgeDetail(const BadgeModel& badge);

  // The columns of the grid as last laid out (0 when no grid is shown).
  int columns() const { return columns_; }
  Gtk::Widget* content() const { return body_.content(); }

 protected:
  void on_map() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  const AppLocalizations& texts() const;
  int windowWidth() const;

  ui::Rebuilder body_;
  int columns_ = 0;
  bool fetched_ = false;
  bool tilesEntered_ = false;
  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
