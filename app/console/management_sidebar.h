#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The left column of the console's desktop layout: header with the collapse
// button, the navigation items in sections, and the signed-in user's card.
// It keeps no state of its own: update() lays it out again from the
// selected key, the collapsed flag and the session, and every choice goes to
// onItemSelected (a tab key, or "go_back", "exit_simulation", "logout").
class ManagementSidebar : public Gtk::Box {
 public:
  static constexpr int kExpandedWidth = 270;
  static constexpr int kCollapsedWidth = 76;

  ManagementSidebar(std::string selectedKey, std::function<void(const std::string&)> onItemSelected,
                    bool isSidebarCollapsed, std::function<void()> onToggleCollapse);
  ~ManagementSidebar() override;

  // Lays the column out again; a change of the collapsed flag animates the
  // width over 250 ms (at once when animations are off).
  void update(std::string selectedKey, bool isSidebarCollapsed);

  // The item keys in display order, and each item's label.
  const std::vector<std::string>& itemKeys() const { return itemKeys_; }
  std::string itemLabel(const std::string& key) const;
  Gtk::Button* item(const std::string& key) const;
  bool isHighlighted(const std::string& key) const;
  // Section titles as shown (capitals), empty while collapsed.
  const std::vector<std::string>& sectionTitles() const { return sectionTitles_; }
  Gtk::Button& collapseButton() { return *collapse_; }
  // The card's avatar (opens the password dialog) and its logout button
  // (nullptr while collapsed).
  Gtk::Button& avatar() { return *avatar_; }
  Gtk::Button* logoutButton() const { return logout_; }
  const std::string& avatarLetter() const { return avatarLetter_; }
  // The card's name and role lines (empty while collapsed).
  std::string cardName() const;
  std::string cardRole() const;
  std::string headerTitle() const;
  // The width the column is heading for, and the one it has now.
  int targetWidth() const { return targetWidth_; }
  int currentWidth() const { return int(width_); }
  // The scrolled list of items.
  Gtk::ScrolledWindow* itemScroller() const { return scroller_; }

  // A section title or item text by key: "diagnostics", "learning",
  // "engagement", "reports", "settings", "commerce", "back_to_dashboard".
  static std::string translation(const AppLocalizations& texts, const std::string& key);

 private:
  void build();
  Gtk::Widget& buildHeader(bool isAdmin);
  void buildCategoryHeader(Gtk::Box& into, const std::string& title);
  void buildSidebarItem(Gtk::Box& into, const std::string& icon, const std::string& key, const std::string& label);
  Gtk::Widget& buildUserProfileCard(const std::string& name, const std::string& role);
  void openPasswordDialog();
  void animateTo(int width);
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  std::string selectedKey_;
  std::function<void(const std::string&)> onItemSelected_;
  bool collapsed_;
  std::function<void()> onToggleCollapse_;

  std::unique_ptr<Gtk::Box> content_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  sigc::connection keepScroll_;
  sigc::connection keepChosenShown_;
  std::vector<std::string> itemKeys_;
  std::map<std::string, Gtk::Button*> items_;
  std::map<std::string, std::string> labels_;
  std::vector<std::string> sectionTitles_;
  Gtk::Button* collapse_ = nullptr;
  Gtk::Button* avatar_ = nullptr;
  Gtk::Button* logout_ = nullptr;
  Gtk::Label* headerTitle_ = nullptr;
  Gtk::Label* cardName_ = nullptr;
  Gtk::Label* cardRole_ = nullptr;
  std::string avatarLetter_;

  int targetWidth_;
  double width_;
  double fromWidth_ = 0;
  gint64 animationStart_ = 0;
  guint tickId_ = 0;
};

}  // namespace quorlen::app
