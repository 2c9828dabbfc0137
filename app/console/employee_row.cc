/*
 * Builds the whole widget tree of one employee from JSON in a single constructor pass: the header,
 * the action menu and, when expanded, the training section. Helper functions make the managed
 * pieces, which their containers then own, while the static readers turn loosely typed JSON into
 * texts with a fallback for missing fields. Data runs one way, from JSON to widgets, and clicks on
 * the header and the menu leave through the callbacks in Actions. No method here updates a
 * finished row, so a change in the data needs a new one.
 */
#include "app/console/employee_row.h"

#include <algorithm>
#include <cmath>

#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/separator.h>

#include "app/console/collaborator_pdi_card.h"
#include "app/console/employee_directory.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/models/date_text.h"
#include "platform/text/percentage.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// Green marks completed training and purple progress still short of it. Orange serves both the
// manager badge and the status of an unfinished entry, cyan the badge of other roles, and indigo
// the avatar circle.
constexpr const char* kRowGreen = "#4CAF50";
constexpr const char* kRowPurple = "#E040FB";
constexpr const char* kRowOrange = "#FF9500";
constexpr const char* kRowCyan = "#00E5FF";
constexpr const char* kRowIndigo = "#3F51B5";

// Takes bare CSS declarations and wraps them in a label selector, so callers pass no braces. The
// label is managed and must be packed into a container, which then deletes it. Text starts at the
// left; a caller that wants it centred sets the alignment afterwards.
Gtk::Label* rowLabel(const std::string& text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

Gtk::Widget* rowIconText(const char* icon, const std::string& text, const std::string& css = "") {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  box->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
  box->pack_start(*rowLabel(text, css), Gtk::PACK_SHRINK);
  return box;
}

// Upper-casing can change the length, as "ß" becomes "SS", so the result is a new string and not
// an edit in place. Role texts come from JSON, and g_utf8_strup expects valid UTF-8, hence the
// first conversion.
std::string upperCase(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* upper = g_utf8_strup(valid, -1);
  std::string out(upper);
  g_free(upper);
  g_free(valid);
  return out;
}

// Works on the first code point, not the first byte: "élia" gives the two bytes of "É". The early
// return matters because code point 0 would be written as one NUL byte, and rowAvatar() relies on
// an empty result to choose the icon.
std::string firstLetter(const std::string& text) {
  if (text.empty()) return {};
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  const gunichar upper = g_unichar_toupper(g_utf8_get_char(valid));
  g_free(valid);
  // g_unichar_to_utf8 needs room for six bytes and adds no terminator, so the string is built from
  // the returned length.
  char buffer[8] = {};
  const int length = g_unichar_to_utf8(upper, buffer);
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Tries three forms in turn: the profile picture, the first letter of the user name, then a
// generic icon. The letter comes from "username" even when the row shows a full name.
Gtk::Widget* rowAvatar(const nlohmann::json& employee) {
  const auto picture = employee.is_object() ? employee.find("profilePicture") : employee.end();
  // The object test is repeated in front so that the iterator of a value that is no object is
  // neither compared nor read.
  if (employee.is_object() && picture != employee.end() && picture->is_string() &&
      !picture->get<std::string>().empty()) {
    auto* image =
        Gtk::make_managed<AppNetworkImage>(picture->get<std::string>(), 40, 40, "avatar-default-symbolic", 20);
    image->set_valign(Gtk::ALIGN_CENTER);
    return image;
  }
  const std::string letter = firstLetter(EmployeeDirectory::textOf(employee, "username"));
  Gtk::Widget* inner = nullptr;
  if (letter.empty()) {
    inner = Gtk::make_managed<Gtk::Image>("avatar-default-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  } else {
    inner = rowLabel(letter, "color: white; font-weight: bold;");
    // The cast holds because this branch has just made inner with rowLabel().
    static_cast<Gtk::Label*>(inner)->set_xalign(0.5);
  }
  auto* circle = Gtk::make_managed<Gtk::Box>();
  // The 20px radius below is half of this size, which draws the box as a circle; change both
  // together. Centring it vertically keeps a tall row from stretching it into a column.
  circle->set_size_request(40, 40);
  circle->set_valign(Gtk::ALIGN_CENTER);
  circle->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
  ui::addWidgetCss(*circle,
                   std::string("box { background-color: ") + kRowIndigo + "; border-radius: 20px; color: white; }");
  return circle;
}

// The colour may be any CSS colour expression, not just a hex value: the constructor also passes
// alpha(currentColor, 0.5). Every badge made here carries the same widget name, so the name alone
// does not identify one.
Gtk::Widget* rowBadge(const std::string& text, const char* colour) {
  auto* badge = rowLabel(text, "color: " + ui::inkCss(colour) + "; font-weight: bold; font-size: 9pt;");
  badge->set_name("badge");
  return badge;
}

Gtk::Widget* rowEntryCard(const nlohmann::json& entry, const AppLocalizations& texts) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  const bool complete = EmployeeDirectory::isComplete(entry);
  std::string title = "Vídeo";
  // The later key wins: an entry with "videoId" v7 and "videoTitle" Intro is titled Intro, one
  // with the id alone v7. Only a missing or null value is passed over, so an empty title still
  // replaces the id.
  for (const char* key : {"videoId", "videoTitle"}) {
    if (entry.is_object() && entry.contains(key) && !entry[key].is_null())
      title = EmployeeDirectory::textOf(entry, key);
  }
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  top->pack_start(*Gtk::make_managed<Gtk::Image>("media-playback-start-symbolic", Gtk::ICON_SIZE_MENU),
                  Gtk::PACK_SHRINK);
  auto* titleLabel = rowLabel(title);
  ui::ShortenedText::ellipsize(*titleLabel);
  top->pack_start(*titleLabel, Gtk::PACK_EXPAND_WIDGET);
  // Wording and colour both rest on isComplete(), which keeps a completed status from appearing in
  // orange.
  top->pack_end(*rowBadge(EmployeeRow::entryStatus(entry, texts), complete ? kRowGreen : kRowOrange), Gtk::PACK_SHRINK);
  card->pack_start(*top, Gtk::PACK_SHRINK);

  auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
  // A rate past 1 fills the bar; one below 0 leaves it empty.
  bar->set_fraction(std::clamp(EmployeeDirectory::completionRate(entry), 0.0, 1.0));
  // The bar has no text of its own, so the title tells assistive tools which entry it measures.
  bar->get_accessible()->set_name(title);
  ui::addWidgetCss(*bar, std::string("progressbar progress { min-height: 6px; background-color: ") +
                             (complete ? kRowGreen : kRowPurple) + "; } progressbar trough { min-height: 6px; }");
  card->pack_start(*bar, Gtk::PACK_SHRINK);

  double seconds = 0;
  // Any value but a number leaves 0, shown as "0s". Fractions are cut, not rounded: 59.9 gives
  // "59s".
  if (entry.is_object() && entry.contains("watchDuration") && entry["watchDuration"].is_number()) {
    seconds = entry["watchDuration"].get<double>();
  }
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  footer->pack_start(*rowIconText("alarm-symbolic", std::to_string(static_cast<long long>(std::trunc(seconds))) + "s"),
                     Gtk::PACK_SHRINK);
  // A missing "lastWatched" is passed on as a null value, which formatDate() turns into "--".
  footer->pack_start(
      *rowIconText("x-office-calendar-symbolic",
                   EmployeeRow::formatDate(entry.is_object() && entry.contains("lastWatched") ? entry["lastWatched"]
                                                                                              : nlohmann::json())),
      Gtk::PACK_SHRINK);
  card->pack_start(*footer, Gtk::PACK_SHRINK);
  ui::addWidgetCss(*card, "box { background-color: alpha(currentColor, 0.05); border-radius: 8px; padding: 8px; }");
  return card;
}

}  // namespace

std::string EmployeeRow::idOf(const nlohmann::json& employee) { return EmployeeDirectory::textOf(employee, "_id"); }

// An empty "fullName" is returned as it is and does not fall back to the user name.
// EmployeeDirectory::reset() picks its sort key by the same rule, so the shown name and the row's
// place in the list come from one field.
std::string EmployeeRow::nameOf(const nlohmann::json& employee) {
  if (employee.is_object() && employee.contains("fullName") && !employee["fullName"].is_null()) {
    return EmployeeDirectory::textOf(employee, "fullName");
  }
  return EmployeeDirectory::textOf(employee, "username");
}

std::string EmployeeRow::emailOf(const nlohmann::json& employee) {
  return EmployeeDirectory::textOf(employee, "email");
}

// Any role other than the exact text "manager", a missing one included, leads to "manager". The
// constructor picks the menu wording by the same test; if one changes, the other must follow, or
// the entry would announce a different role from the one sent.
std::string EmployeeRow::nextRole(const nlohmann::json& employee) {
  return EmployeeDirectory::textOf(employee, "role") == "manager" ? "user" : "manager";
}

// A value that is no text is tried in its JSON form, so a number the date reader does not accept
// is shown as its digits.
std::string EmployeeRow::formatDate(const nlohmann::json& value) {
  if (value.is_null()) return "--";
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  return DateText::dayMonthTime(text).value_or(text);
}

// Completion is tested before the rate: an entry flagged complete with a rate of 0.5 shows the
// completed text, not a percentage.
std::string EmployeeRow::entryStatus(const nlohmann::json& entry, const AppLocalizations& texts) {
  if (EmployeeDirectory::isComplete(entry)) return texts.empComplete();
  return text::Percentage::text(EmployeeDirectory::completionRate(entry));
}

// Reads employee and entries while building, and no handler connected here keeps a reference to
// them. The pointers in entries must not be null, since they are dereferenced without a test.
// expanded has an effect only together with training.
EmployeeRow::EmployeeRow(const nlohmann::json& employee, const std::vector<const nlohmann::json*>& entries,
                         bool training, bool expanded, const AppLocalizations& texts, Actions actions,
                         std::shared_ptr<CollaboratorPdiCard::Session> pdi)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  const std::string id = idOf(employee);
  const std::string name = nameOf(employee);
  const std::string email = emailOf(employee);
  std::string role = EmployeeDirectory::textOf(employee, "role");
  // A person without a role is shown as USER and offered the change to manager, which is also what
  // nextRole() returns for an empty role.
  if (role.empty()) role = "user";

  auto* info = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* nameLabel = rowLabel(name, "font-weight: bold;");
  ui::ShortenedText::ellipsize(*nameLabel);
  first->pack_start(*nameLabel, Gtk::PACK_SHRINK);
  first->pack_start(*rowBadge(upperCase(role), role == "manager" ? kRowOrange : kRowCyan), Gtk::PACK_SHRINK);
  info->pack_start(*first, Gtk::PACK_SHRINK);

  auto* second = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* emailLabel = rowLabel(email, "opacity: 0.75;");
  ui::ShortenedText::ellipsize(*emailLabel);
  second->pack_start(*emailLabel, Gtk::PACK_EXPAND_WIDGET);
  if (training) {
    // The empty case comes first because zero done out of zero would otherwise pass as all
    // complete. With entries, 3 done of 5 gives "3 / 5" plus the suffix in purple, and 5 of 5
    // turns green.
    if (entries.empty()) {
      second->pack_end(*rowBadge(texts.empNoActivity(), "alpha(currentColor, 0.5)"), Gtk::PACK_SHRINK);
    } else {
      const auto done = std::count_if(entries.begin(), entries.end(),
                                      [](const nlohmann::json* e) { return EmployeeDirectory::isComplete(*e); });
      const bool all = static_cast<std::size_t>(done) == entries.size();
      second->pack_end(
          *rowBadge(std::to_string(done) + " / " + std::to_string(entries.size()) + texts.empProgressSuffix(),
                    all ? kRowGreen : kRowPurple),
          Gtk::PACK_SHRINK);
    }
  }
  info->pack_start(*second, Gtk::PACK_SHRINK);

  const std::string department = EmployeeDirectory::textOf(employee, "department");
  const std::string region = EmployeeDirectory::textOf(employee, "region");
  // The line is added only when it has something to show, as an empty box would still take up the
  // column's spacing.
  if (!department.empty() || !region.empty()) {
    auto* third = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    if (!department.empty()) third->pack_start(*rowIconText("go-home-symbolic", department), Gtk::PACK_SHRINK);
    if (!region.empty()) third->pack_start(*rowIconText("mark-location-symbolic", region), Gtk::PACK_SHRINK);
    info->pack_start(*third, Gtk::PACK_SHRINK);
  }

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  content->pack_start(*rowAvatar(employee), Gtk::PACK_SHRINK);
  content->pack_start(*info, Gtk::PACK_EXPAND_WIDGET);

  // The content gets exactly one parent: the toggle button with training, the header itself
  // without. The menu button is packed beside it, not inside it, so opening the menu does not
  // toggle the row.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (training) {
    content->pack_end(
        *Gtk::make_managed<Gtk::Image>(expanded ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON),
        Gtk::PACK_SHRINK);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->add(*content);
    // The button holds a box instead of a label and has no text to be read out, so it takes the
    // name, or the e-mail when the name is empty.
    button->get_accessible()->set_name(name.empty() ? email : name);
    // The handler keeps its own copy of the callback, which may be empty.
    button->signal_clicked().connect([toggle = actions.toggle] {
      if (toggle) toggle();
    });
    toggle_ = button;
    header->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
  } else {
    content->set_border_width(6);
    header->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  }

  menu_.set_relief(Gtk::RELIEF_NONE);
  menu_.set_image(*Gtk::make_managed<Gtk::Image>("view-more-symbolic", Gtk::ICON_SIZE_BUTTON));
  menu_.set_valign(Gtk::ALIGN_CENTER);
  menu_.get_accessible()->set_name("Ações: " + (name.empty() ? email : name));
  auto* popover = Gtk::make_managed<Gtk::Popover>(menu_);
  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  items->set_border_width(4);
  const std::string roleEntry = role == "manager" ? texts.empMenuMakeCollaborator() : texts.empMenuMakeManager();
  // The first text of each pair is what the menu callback receives, and the tab compares it
  // literally. The second is translated, so no decision may depend on it.
  const std::vector<std::pair<std::string, std::string>> entriesOfMenu = {{"edit_profile", texts.empMenuEdit()},
                                                                          {"change_role", roleEntry},
                                                                          {"copy_email", texts.empMenuCopyEmail()},
                                                                          {"remove", texts.empMenuRemove()}};
  for (const auto& [key, label] : entriesOfMenu) {
    if (key == "remove") items->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK, 4);
    auto* item = Gtk::make_managed<Gtk::Button>(label);
    item->set_relief(Gtk::RELIEF_NONE);
    item->set_name(key);
    // A button made from a text creates its own label. Should the child be something else, the
    // cast gives null and only the styling is skipped.
    if (auto* text = dynamic_cast<Gtk::Label*>(item->get_child())) {
      text->set_xalign(0);
      if (key == "remove") ui::addWidgetCss(*text, "label { color: #F44336; }");
    }
    // The key is copied into the handler because entriesOfMenu is gone by the time of a click. The
    // popover closes before the action runs, so it is not left open over a dialog or message.
    item->signal_clicked().connect([popover, menu = actions.menu, key = key] {
      popover->popdown();
      if (menu) menu(key);
    });
    items->pack_start(*item, Gtk::PACK_SHRINK);
  }
  // A popover is attached to its button and not packed into it, so the row's closing show_all()
  // does not reach these items.
  items->show_all();
  popover->add(*items);
  menu_.set_popover(*popover);
  header->pack_end(menu_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  // The section is built only when open, so a collapsed row creates no plan card and no entry
  // cards.
  if (training && expanded) {
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    section->set_border_width(8);
    section->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    // A missing profile becomes a null value, so the plan card is made either way.
    const nlohmann::json skills =
        employee.is_object() && employee.contains("skillsProfile") ? employee["skillsProfile"] : nlohmann::json();
    section->pack_start(*Gtk::make_managed<CollaboratorPdiCard>(id, skills, &texts, std::move(pdi)), Gtk::PACK_SHRINK);
    section->pack_start(*rowLabel(texts.empTrainingHeading(), "font-weight: bold;"), Gtk::PACK_SHRINK);
    if (entries.empty()) {
      auto* none = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
      none->pack_start(*Gtk::make_managed<Gtk::Image>("accessories-dictionary-symbolic", Gtk::ICON_SIZE_DND),
                       Gtk::PACK_SHRINK);
      auto* text = rowLabel(texts.empNoTraining(), "opacity: 0.7;");
      text->set_xalign(0.5);
      none->pack_start(*text, Gtk::PACK_SHRINK);
      section->pack_start(*none, Gtk::PACK_SHRINK);
    } else {
      // One card per entry, in the order the caller lists them.
      for (const nlohmann::json* entry : entries) section->pack_start(*rowEntryCard(*entry, texts), Gtk::PACK_SHRINK);
    }
    pack_start(*section, Gtk::PACK_SHRINK);
  }
  set_margin_bottom(8);
  ui::addWidgetCss(*this, "box { background-color: alpha(currentColor, 0.04); border-radius: 12px; }");
  show_all();
}

}  // namespace quorlen::app
