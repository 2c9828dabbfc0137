#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <nlohmann/json.hpp>

namespace quorlen::app {

class AppLocalizations;

// One video of the library: selection box, thumbnail, title, who sees it and
// the video's actions, as a row of icon buttons in wide windows or as one
// menu in narrow ones. A row is reused for other records while the list
// scrolls (bind), so it acts through its callbacks with the record it shows
// at the time of the press, never holding work of its own.
class VideoRow : public Gtk::Box {
 public:
  // Action keys, also the menu's: "edit", "target", "visibility", "quiz",
  // "translate", "comments", "export", "remind" (only with a due date),
  // "delete".
  struct Callbacks {
    std::function<bool(const std::string& publicId)> isSelected;
    std::function<void(const std::string& publicId, bool selected)> setSelected;
    std::function<void(const std::string& action, std::shared_ptr<nlohmann::json> record)> act;
  };

  VideoRow(Callbacks callbacks, const AppLocalizations& texts);
  ~VideoRow() override;

  // Shows `record`; `wide` picks the icon row over the menu.
  void bind(std::shared_ptr<nlohmann::json> record, bool wide);
  // The texts of the next bind (a language switch rebinds the rows).
  void setTexts(const AppLocalizations& texts) { texts_ = &texts; }

  const std::shared_ptr<nlohmann::json>& record() const { return record_; }
  bool wide() const { return wide_; }
  Gtk::CheckButton& checkbox() { return check_; }
  std::string titleText() const { return title_.get_text(); }
  std::string audienceText() const { return audience_.get_text(); }
  // The icon button of an action (wide rows), or nullptr.
  Gtk::Button* actionButton(const std::string& key) const;
  // The menu button and an entry of its menu (narrow rows), or nullptr.
  Gtk::MenuButton* menuButton() const { return menuButton_; }
  Gtk::MenuItem* menuItem(const std::string& key) const;

 private:
  void buildIcons(const nlohmann::json& record);
  void buildMenu(const nlohmann::json& record);
  void clearActions();

  Callbacks callbacks_;
  const AppLocalizations* texts_;
  std::shared_ptr<nlohmann::json> record_;
  bool wide_ = true;
  Gtk::CheckButton check_;
  sigc::connection checkToggled_;
  Gtk::Box thumbSlot_;
  Gtk::Box textColumn_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_;
  Gtk::Box audienceLine_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Image audienceIcon_;
  Gtk::Label audience_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 2};
  std::vector<std::pair<std::string, Gtk::Button*>> buttons_;
  Gtk::MenuButton* menuButton_ = nullptr;
  std::unique_ptr<Gtk::Menu> menu_;
  std::vector<std::pair<std::string, Gtk::MenuItem*>> menuItems_;
};

}  // namespace quorlen::app
