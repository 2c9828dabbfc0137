/*
 * Shows the reminder rules and the list of overdue trainings, and lets the user save the rules or
 * remind one learner. The first showing, the retry button, a pull and F5 all lead to reload(),
 * which runs one loadData() at a time; that fills the switches and rows_, and showView() picks the
 * matching page of the stack. Saves and reminders run detached and hold a weak lifetime token,
 * which they must check after waiting and before they touch the tab again. showTexts(),
 * showOverdue() and showNudged() redraw from the fields, so a field has to change before its
 * redraw is called.
 */
#include "app/console/nudge_settings_tab.h"

#include <glib.h>

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/console/console_language.h"
#include "app/console/nudge_service.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/pull_to_refresh.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::json;

// Yields an empty object when the key is absent or holds another type, so callers can look up
// fields without checking first. The result otherwise refers into the parent, which must outlive
// it.
const Json& nudgeObject(const Json& parent, const char* key) {
  // Static because a reference to it is returned and has to stay valid after the call.
  static const Json empty = Json::object();
  if (!parent.is_object() || !parent.contains(key) || !parent[key].is_object()) return empty;
  return parent[key];
}

// The fallback stands in for an absent or non-string value only; a string that is present but
// empty is returned as it is.
std::string nudgeText(const Json& parent, const char* key, const std::string& fallback) {
  if (!parent.contains(key) || !parent[key].is_string()) return fallback;
  return parent[key].get<std::string>();
}

// A provider added to a widget's own style context styles that widget alone and not its children,
// so the selector in the text must name the widget's own node, such as "label" or "button".
void nudgeStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// Takes the first code point, not the first byte, so "érica" gives "É". The text is validated
// first because g_utf8_get_char is undefined on malformed UTF-8; empty or malformed text gives
// "?".
std::string NudgeSettingsTab::avatarLetter(const std::string& fullName, const std::string& username) {
  const std::string& source = fullName.empty() ? username : fullName;
  if (source.empty() || !g_utf8_validate(source.c_str(), static_cast<gssize>(source.size()), nullptr)) return "?";
  const gunichar upper = g_unichar_toupper(g_utf8_get_char(source.c_str()));
  char bytes[8] = {};
  const int length = g_unichar_to_utf8(upper, bytes);
  // g_unichar_to_utf8 writes no terminating zero, so the string is built from the returned length.
  return std::string(bytes, static_cast<size_t>(length));
}

// Reads one report entry without failing on gaps: each absent or mistyped field gets its fallback,
// and an entry that is not an object still becomes a row, with empty ids.
NudgeSettingsTab::OverdueRow NudgeSettingsTab::readRow(const Json& item) {
  const Json& user = nudgeObject(item, "user");
  const Json& video = nudgeObject(item, "video");
  OverdueRow row;
  row.userId = nudgeText(user, "_id", "");
  row.videoId = nudgeText(video, "_id", "");
  // Read before the name, which falls back on it: without "fullName" the row shows the username,
  // and without both it shows "User". The avatar needs both, since a "fullName" that is present
  // but empty takes its letter from the username.
  const std::string username = nudgeText(user, "username", "User");
  row.name = nudgeText(user, "fullName", username);
  row.avatar = avatarLetter(row.name, username);
  row.department = nudgeText(user, "department", "Geral");
  row.title = nudgeText(video, "title", "Treinamento");
  // Only a JSON integer is accepted; a value such as 2.5 or "3" leaves the row's default number of
  // days.
  if (item.is_object() && item.contains("daysOverdue") && item["daysOverdue"].is_number_integer()) {
    row.daysOverdue = item["daysOverdue"].get<std::int64_t>();
  }
  // Names the pair of learner and video, for example "u1_v2". nudgedKeys_ stores this key and not
  // a row index, so the mark still fits after a reload that reorders the rows.
  row.key = row.userId + "_" + row.videoId;
  return row;
}

NudgeSettingsTab::NudgeSettingsTab() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("page");
  set_name("nudge-settings-tab");
  set_can_focus(true);
  // Connected with false, so it runs before the default key handler. The tab is focusable so that
  // it can receive keys itself.
  signal_key_press_event().connect([this](GdkEventKey* event) { return onKey(event); }, false);

  LocalizationScope::applyTexts(
      spinner_, [this](const AppLocalizations& texts) { spinner_.get_accessible()->set_name(texts.controlLoading()); });
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  stack_.add(spinner_, "loading");

  failure_.set_valign(Gtk::ALIGN_CENTER);
  failure_.pack_start(*Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG), Gtk::PACK_SHRINK);
  errorLabel_.set_line_wrap(true);
  errorLabel_.set_justify(Gtk::JUSTIFY_CENTER);
  failure_.pack_start(errorLabel_, Gtk::PACK_SHRINK);
  retry_.set_halign(Gtk::ALIGN_CENTER);
  retry_.signal_clicked().connect([this] { reload(); });
  failure_.pack_start(retry_, Gtk::PACK_SHRINK);
  stack_.add(failure_, "failed");

  // Overshooting the top of the page reloads, as a pull does on a phone.
  pull_ = Gtk::make_managed<ui::PullToRefresh>(
      [weak = lifetime_.weak(), this]() -> async::Task<void> {
        // The callback captures a plain this, so the token has to be checked before the tab is
        // used. The pull's task ends at once and does not wait for the load that it starts.
        if (weak.alive()) reload();
        co_return;
      },
      "Atualizando");
  // The page cannot scroll sideways, which is why long labels wrap or are shortened instead of
  // widening it.
  pull_->scroller().set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  page_.set_border_width(16);

  auto card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  card->get_style_context()->add_class("card");
  auto titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  titleRow->pack_start(*Gtk::make_managed<Gtk::Image>("alarm-symbolic", Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  ui::ShortenedText::ellipsize(cardTitle_);
  cardTitle_.set_xalign(0);
  titleRow->pack_start(cardTitle_, Gtk::PACK_EXPAND_WIDGET);
  titleRow->pack_start(*Gtk::make_managed<HelpTooltipWidget>("nudges"), Gtk::PACK_SHRINK);
  card->pack_start(*titleRow, Gtk::PACK_SHRINK);
  auto switchRow = [card](const char* icon, Gtk::Label& title, Gtk::Label& subtitle, Gtk::Switch& toggle) {
    auto row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    row->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    auto texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    title.set_xalign(0);
    subtitle.set_xalign(0);
    subtitle.set_line_wrap(true);
    subtitle.get_style_context()->add_class("dim-label");
    texts->pack_start(title, Gtk::PACK_SHRINK);
    texts->pack_start(subtitle, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    toggle.set_valign(Gtk::ALIGN_CENTER);
    row->pack_end(toggle, Gtk::PACK_SHRINK);
    card->pack_start(*row, Gtk::PACK_SHRINK);
  };
  switchRow("phone-symbolic", whatsAppTitle_, whatsAppSubtitle_, whatsApp_);
  card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  switchRow("avatar-default-symbolic", escalateTitle_, escalateSubtitle_, escalate_);
  // A starting value only: loadData() overwrites this switch and the two interval tiles below with
  // the stored rules before the page is shown.
  escalate_.set_active(true);
  card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  intervals_.set_xalign(0);
  card->pack_start(intervals_, Gtk::PACK_SHRINK);
  auto tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  tiles->set_homogeneous(true);
  threeDays_.set_active(true);
  oneDay_.set_active(true);
  tiles->pack_start(threeDays_, Gtk::PACK_EXPAND_WIDGET);
  tiles->pack_start(oneDay_, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*tiles, Gtk::PACK_SHRINK);
  auto saveContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  saveContent->set_halign(Gtk::ALIGN_CENTER);
  saveContent->pack_start(saveLabel_, Gtk::PACK_SHRINK);
  // Keeps show_all_children() at the end of the constructor from revealing the spinner;
  // showTexts() alone decides when it is visible.
  saveSpinner_.set_no_show_all(true);
  saveContent->pack_start(saveSpinner_, Gtk::PACK_SHRINK);
  save_.add(*saveContent);
  save_.signal_clicked().connect([this] {
    // The save is detached and may outlast the tab, so it is given a weak token. The flag keeps a
    // second save from starting while one is under way.
    if (!saving_) async::detach(saveSettings(lifetime_.weak()));
  });
  card->pack_start(save_, Gtk::PACK_SHRINK);
  page_.pack_start(*card, Gtk::PACK_SHRINK);

  auto header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(*Gtk::make_managed<Gtk::Image>("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON),
                     Gtk::PACK_SHRINK);
  ui::ShortenedText::ellipsize(overdueTitle_);
  overdueTitle_.set_xalign(0);
  header->pack_start(overdueTitle_, Gtk::PACK_EXPAND_WIDGET);
  nudgeStyle(count_, "label { color: white; background-color: #D32F2F; border-radius: 10px; padding: 2px 8px; }");
  header->pack_end(count_, Gtk::PACK_SHRINK);
  page_.pack_start(*header, Gtk::PACK_SHRINK);
  page_.pack_start(overdue_, Gtk::PACK_SHRINK);
  pull_->scroller().add(page_);
  stack_.add(*pull_, "content");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // The console builds every tab up front: a tab reads its data once it is first shown.
  signal_map().connect([this] {
    // The map signal comes each time the tab is shown again, so the flag limits this automatic
    // load to the first time.
    if (started_) return;
    started_ = true;
    reload();
  });
}

NudgeSettingsTab::~NudgeSettingsTab() = default;

// Returning false passes the key on to other handlers, which also happens to F5 during a load;
// true ends its handling here.
bool NudgeSettingsTab::onKey(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_F5 || view_ == View::Loading) return false;
  reload();
  return true;
}

// Requests that arrive during a load are dropped, not queued. loadData() sets the flag and clears
// it on both its success and its failure path; a new exit from it must do the same, or later
// reloads would do nothing.
void NudgeSettingsTab::reload() {
  if (loadRunning_) return;
  tasks_.spawn(loadData());
}

async::Task<void> NudgeSettingsTab::loadData() {
  loadRunning_ = true;
  view_ = View::Loading;
  errorText_.clear();
  showView();
  auto service = sl().get<services::NudgeService>();
  std::string failure;
  try {
    // Both replies are awaited before a switch or row changes, so a failure of either leaves the
    // earlier rules and rows in the fields and shows the error page.
    NudgeConfigModel rules = co_await service->getNudgeConfig();
    Json report = co_await service->getOverdueReport();
    whatsApp_.set_active(rules.enableWhatsAppReminders());
    escalate_.set_active(rules.escalateToManagerOnOverdue());
    bool three = false;
    bool one = false;
    // Splits the stored days between the tiles and the rest: 7, 3, 1 turns both tiles on and keeps
    // 7 here. The list is emptied first, or a reload would add the same days again.
    otherIntervals_.clear();
    for (std::int64_t days : rules.reminderIntervals()) {
      if (days == 3) {
        three = true;
      } else if (days == 1) {
        one = true;
      } else {
        otherIntervals_.push_back(days);
      }
    }
    threeDays_.set_active(three);
    oneDay_.set_active(one);
    rows_.clear();
    for (const Json& item : report) rows_.push_back(readRow(item));
    // From here to the end nothing suspends, so rows_ and the buttons that showView() rebuilds
    // from it change in one go, with no click in between.
    loadRunning_ = false;
    view_ = View::Content;
    showView();
    co_return;
  } catch (const std::exception& e) {
    failure = services::NudgeService::displayText(e);
  }
  errorText_ = ConsoleLanguage::of(*this).nudgeLoadError() + failure;
  loadRunning_ = false;
  view_ = View::Failed;
  showView();
}

async::Task<void> NudgeSettingsTab::saveSettings(async::LifetimeToken::Weak alive) {
  // Set before the first suspension, so the button is already insensitive when control returns to
  // the main loop.
  saving_ = true;
  showTexts();
  // Days the tab has no tile for stay as they were loaded.
  std::vector<std::int64_t> intervals = otherIntervals_;
  // Tile days follow the kept ones, so the order may differ from the loaded one: 3, 7, 1 with both
  // tiles on is sent as 7, 3, 1.
  if (threeDays_.get_active()) intervals.push_back(3);
  if (oneDay_.get_active()) intervals.push_back(1);
  // The switches are read before the request is awaited, so a change made during the save is not
  // part of it. The rules in the reply are not used, and the switches stay as the user left them.
  nlohmann::ordered_json rules = {{"enableWhatsAppReminders", whatsApp_.get_active()},
                                  {"reminderIntervals", intervals},
                                  {"escalateToManagerOnOverdue", escalate_.get_active()}};
  auto service = sl().get<services::NudgeService>();
  std::string failure;
  bool saved = false;
  try {
    co_await service->updateNudgeConfig(std::move(rules));
    saved = true;
  } catch (const std::exception& e) {
    failure = services::NudgeService::displayText(e);
  }
  // Must stay ahead of every use of a member after the wait, since the tab may be gone by then. Up
  // to here only locals of the coroutine are touched.
  if (!alive.alive()) co_return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  if (saved) {
    ui::SnackBar::show(*this, texts.nudgeSaved(), ui::colors::green);
  } else {
    ui::SnackBar::show(*this, texts.nudgeSaveError() + failure, ui::colors::red);
  }
  saving_ = false;
  showTexts();
}

// The strings come by value so that they live in the coroutine's frame and do not depend on the
// row or the click handler that supplied them.
async::Task<void> NudgeSettingsTab::sendNudge(async::LifetimeToken::Weak alive, std::string userId, std::string videoId,
                                              std::string key) {
  // Marked before sending, so a second click on the same pair is ignored while the request runs.
  // Success leaves the mark, which also survives reloads for as long as the tab lives; failure
  // removes it so that the user can try again.
  nudgedKeys_.insert(key);
  // Runs inside the button's click: the buttons change in place.
  showNudged();
  auto service = sl().get<services::NudgeService>();
  std::string failure;
  bool sent = false;
  try {
    co_await service->sendManualNudge(std::move(userId), std::move(videoId));
    sent = true;
  } catch (const std::exception& e) {
    failure = services::NudgeService::displayText(e);
  }
  if (!alive.alive()) co_return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  if (sent) {
    ui::SnackBar::show(*this, texts.nudgeReminderSent(), ui::colors::blue);
    co_return;
  }
  nudgedKeys_.erase(key);
  showNudged();
  ui::SnackBar::show(*this, texts.nudgeReminderError() + failure, ui::colors::red);
}

// Shows the page for view_, which the caller sets first. The content page is filled before it
// becomes visible, so old rows do not appear for a moment.
void NudgeSettingsTab::showView() {
  switch (view_) {
    case View::Loading:
      spinner_.start();
      stack_.set_visible_child("loading");
      break;
    case View::Failed:
      spinner_.stop();
      ui::PlainText::set(errorLabel_, errorText_);
      retry_.set_label(ConsoleLanguage::of(*this).nudgeRetry());
      retry_.get_accessible()->set_name(retry_.get_label());
      stack_.set_visible_child("failed");
      break;
    case View::Content:
      spinner_.stop();
      showTexts();
      showOverdue();
      stack_.set_visible_child("content");
      break;
  }
}

// Rewrites the fixed texts and the save button's state in place, without touching the overdue
// rows, so saveSettings() can call it at both ends of a save.
void NudgeSettingsTab::showTexts() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  cardTitle_.set_text(texts.nudgeCardTitle());
  whatsAppTitle_.set_text(texts.nudgeWhatsApp());
  whatsAppSubtitle_.set_text(texts.nudgeWhatsAppSubtitle());
  whatsApp_.get_accessible()->set_name(texts.nudgeWhatsApp());
  escalateTitle_.set_text(texts.nudgeEscalate());
  escalateSubtitle_.set_text(texts.nudgeEscalateSubtitle());
  escalate_.get_accessible()->set_name(texts.nudgeEscalate());
  intervals_.set_text(texts.nudgeIntervals());
  threeDays_.set_label(texts.nudgeThreeDays());
  oneDay_.set_label(texts.nudgeOneDay());
  // The name is set on the button itself because its label is hidden while a save runs.
  save_.get_accessible()->set_name(texts.nudgeSave());
  saveLabel_.set_text(texts.nudgeSave());
  // Label and spinner take turns: exactly one of them is visible, depending on saving_.
  saveLabel_.set_visible(!saving_);
  saveSpinner_.set_visible(saving_);
  if (saving_) {
    saveSpinner_.start();
  } else {
    saveSpinner_.stop();
  }
  save_.set_sensitive(!saving_);
  overdueTitle_.set_text(texts.nudgeOverdueHeader());
  count_.set_text(std::to_string(rows_.size()) + texts.nudgePending());
}

void NudgeSettingsTab::showOverdue() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  ui::WidgetDisposal::takeOutChildren(overdue_);
  // Cleared together with the old rows, whose buttons these plain pointers refer to; the loop
  // below refills the list.
  remindButtons_.clear();
  if (rows_.empty()) {
    auto* done = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    done->get_style_context()->add_class("card");
    done->pack_start(*Gtk::make_managed<Gtk::Image>("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    done->pack_start(*Gtk::make_managed<Gtk::Label>(texts.nudgeAllUpToDate()), Gtk::PACK_SHRINK);
    overdue_.pack_start(*done, Gtk::PACK_SHRINK);
  }
  for (const OverdueRow& row : rows_) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    line->get_style_context()->add_class("card");
    auto avatar = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*avatar, row.avatar);
    avatar->set_size_request(36, 36);
    nudgeStyle(*avatar, "label { background-color: #37474F; color: white; border-radius: 18px; font-weight: bold; }");
    line->pack_start(*avatar, Gtk::PACK_SHRINK);
    auto column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    // Returns the label so that the caller can style it further, as is done for the overdue line.
    auto add = [column](const std::string& text, bool bold) {
      auto label = Gtk::make_managed<Gtk::Label>();
      ui::PlainText::set(*label, text);
      label->set_xalign(0);
      ui::ShortenedText::ellipsize(*label);
      if (bold) {
        Pango::AttrList attributes;
        auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
        attributes.insert(weight);
        label->set_attributes(attributes);
      }
      column->pack_start(*label, Gtk::PACK_SHRINK);
      return label;
    };
    add(row.name, true);
    add(texts.nudgeDepartment() + row.department, false);
    add(texts.nudgeVideo() + row.title, false);
    // Only 1 takes the singular word; 0 and 2 both take the plural.
    Gtk::Label* badge = add(texts.nudgeOverdueBy() + std::to_string(row.daysOverdue) +
                                (row.daysOverdue == 1 ? texts.nudgeDay() : texts.nudgeDays()),
                            false);
    nudgeStyle(*badge, "label { color: #FF5252; }");
    line->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
    auto button = Gtk::make_managed<Gtk::Button>();
    button->set_always_show_image(true);
    button->set_valign(Gtk::ALIGN_CENTER);
    nudgeStyle(*button, "button { background: #FFB300; color: black; }");
    // The row is captured by value because loadData() clears rows_, which would leave a reference
    // dangling.
    button->signal_clicked().connect([this, row] {
      if (row.userId.empty() || row.videoId.empty()) return;
      if (!nudgedKeys_.contains(row.key)) async::detach(sendNudge(lifetime_.weak(), row.userId, row.videoId, row.key));
    });
    // One button is added per row in the order of rows_, and showNudged() relies on equal indexes
    // to pair them.
    remindButtons_.push_back(button);
    line->pack_end(*button, Gtk::PACK_SHRINK);
    overdue_.pack_start(*line, Gtk::PACK_SHRINK);
  }
  count_.set_text(std::to_string(rows_.size()) + texts.nudgePending());
  // Has to follow the loop, because the buttons get their text, icon and sensitivity only here.
  showNudged();
  overdue_.show_all();
}

// Updates the existing buttons and creates none, so it can run inside a button's own click without
// destroying that button. Rows with the same learner and video share a key and change together.
void NudgeSettingsTab::showNudged() {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  // Stops at the shorter list, so neither index can run past its end.
  for (size_t i = 0; i < remindButtons_.size() && i < rows_.size(); ++i) {
    Gtk::Button& button = *remindButtons_[i];
    const bool done = nudgedKeys_.contains(rows_[i].key);
    button.set_label(done ? texts.nudgeReminded() : texts.nudgeRemind());
    button.set_image_from_icon_name(done ? "emblem-ok-symbolic" : "alarm-symbolic");
    button.get_accessible()->set_name(button.get_label() + " " + rows_[i].name);
    // A row without its learner or video has nobody to remind.
    const bool remindable = !rows_[i].userId.empty() && !rows_[i].videoId.empty();
    button.set_sensitive(!done && remindable);
  }
}

// The pointer is good only until the next showOverdue(), which replaces the buttons; an index past
// the end gives nullptr.
Gtk::Button* NudgeSettingsTab::remindButton(size_t index) {
  return index < remindButtons_.size() ? remindButtons_[index] : nullptr;
}

}  // namespace quorlen::app
