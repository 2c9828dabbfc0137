/*
 * Draws the reports held by ManagementProvider and sends the moderator's decisions back to it.
 * build() watches the provider and the texts, and each run makes the header, any notice and the
 * cards anew from the current list. A click on a card reaches confirmDismissReport() or
 * confirmRemoveVideo(), which hand the wording and one provider call to confirmThen(); that asks,
 * awaits the call and announces success. The tab keeps no copy of the list: cards copy the ids
 * they need into their handlers, and the lifetime token tells a running action whether the tab
 * still exists.
 */
#include "app/console_content/moderation_tab.h"

#include <set>

#include <atkmm/object.h>
#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/console_content/moderation_card.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// These match the #4CAF50 and #F44336 in the CSS of the two action buttons, so a change to one
// belongs in the other too.
constexpr ui::Color kReportGreen(0xFF4CAF50);
constexpr ui::Color kReportRed(0xFFF44336);

// A confirmation with a title, a text, "Cancelar" and one confirm button.
std::unique_ptr<Gtk::Widget> reportConfirmDialog(ui::DialogHandle<bool> handle, const std::string& title,
                                                 const std::string& text, const std::string& confirm,
                                                 const std::string& cancel, const std::string& confirmCss) {
  // Nothing is sent from here: both buttons only close the dialog through `handle`, with false or
  // true, and confirmThen() acts on that answer.
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_border_width(20);
  box->set_size_request(380, -1);
  box->pack_start(*ModerationCard::label(title, "font-weight: bold; font-size: 18px;"), Gtk::PACK_SHRINK);
  box->pack_start(*ModerationCard::label(text), Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* no = Gtk::make_managed<Gtk::Button>(cancel);
  no->get_accessible()->set_name(cancel);
  no->signal_clicked().connect([handle] { handle.close(false); });
  auto* yes = Gtk::make_managed<Gtk::Button>(confirm);
  yes->get_accessible()->set_name(confirm);
  ui::addWidgetCss(*yes, "button { " + confirmCss + " }");
  yes->signal_clicked().connect([handle] { handle.close(true); });
  buttons->pack_start(*no, Gtk::PACK_SHRINK);
  buttons->pack_start(*yes, Gtk::PACK_SHRINK);
  box->pack_start(*buttons, Gtk::PACK_SHRINK);
  return box;
}

}  // namespace

// The builder may capture `this` because body_ is a member and so never outlives the tab.
ModerationTab::ModerationTab()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& self) { return build(self); }) {
  get_style_context()->add_class("moderation-tab");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
}

ModerationTab::~ModerationTab() = default;

std::optional<std::string> ModerationTab::reportDate(const std::string& createdAt) {
  // GLib's parser needs a time part, so a text of exactly ten characters gets midnight added:
  // "2024-03-05" becomes "2024-03-05T00:00:00" and is shown as "5/3/2024".
  std::string text = createdAt;
  // A bare date is a valid ISO 8601 value as well.
  if (text.size() == 10) text += "T00:00:00";
  // UTC applies only to a text without an offset. One that has an offset keeps it, so
  // "2024-03-05T23:30:00-03:00" still shows 5/3/2024 and does not move to the next day.
  GTimeZone* zone = g_time_zone_new_utc();
  GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), zone);
  g_time_zone_unref(zone);
  if (!parsed) {
    log::warning("Error parsing date: invalid date \"" + createdAt + "\"");
    return std::nullopt;
  }
  // Day and month come out as plain numbers without leading zeros.
  const std::string shown = std::to_string(g_date_time_get_day_of_month(parsed)) + "/" +
                            std::to_string(g_date_time_get_month(parsed)) + "/" +
                            std::to_string(g_date_time_get_year(parsed));
  g_date_time_unref(parsed);
  return shown;
}

std::unique_ptr<Gtk::Widget> ModerationTab::build(ui::Rebuilder& self) {
  auto& provider = self.watch<ManagementProvider>();
  const AppLocalizations& texts = AppLocalizations::watch(self);
  const std::vector<nlohmann::json>& reports = provider.moderationReports();
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the column is held to the width of the view, which makes long
  // labels wrap instead of running off sideways.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_border_width(16);
  column->pack_start(*buildHeader(reports), Gtk::PACK_SHRINK);
  // Failure is tested before emptiness, so a failed load with no reports is not presented as an
  // empty queue. Reports the provider still holds are listed below the notice, because the loop
  // further down runs in either case.
  if (provider.moderationReportsState() == ManagementProvider::LoadState::Failed) {
    auto* failure = ModerationCard::label(texts.modrLoadFailed(), "color: #F44336;");
    failure->set_name("moderation_load_failed");
    column->pack_start(*failure, Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.consoleTryAgain());
    retry->get_accessible()->set_name(texts.consoleTryAgain());
    retry->set_halign(Gtk::ALIGN_START);
    // A click handler cannot await, so the load is started detached; its outcome reaches the view
    // through the watched provider.
    retry->signal_clicked().connect([&provider] { async::detach(provider.fetchModerationReports()); });
    column->pack_start(*retry, Gtk::PACK_SHRINK);
  } else if (reports.empty()) {
    auto* empty = ModerationCard::label(texts.modrEmpty());
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->set_margin_top(40);
    column->pack_start(*empty, Gtk::PACK_SHRINK);
  }
  for (const nlohmann::json& report : reports) column->pack_start(*buildReportCard(report), Gtk::PACK_SHRINK);
  scroller->add(*column);
  return scroller;
}

Gtk::Widget* ModerationTab::buildHeader(const std::vector<nlohmann::json>& reports) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  // The set counts each video once: reports on videos "a", "a" and "b" give 3 reports and 2
  // affected videos.
  std::set<std::string> videos;
  for (const nlohmann::json& report : reports) videos.insert(ModerationCard::text(report, "videoId"));
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  header->set_homogeneous(true);
  header->set_border_width(4);
  ui::addWidgetCss(*header,
                   "box { background-image: linear-gradient(to right, #B71C1C, #E53935); border-radius: 16px; "
                   "padding: 16px; }");
  // Packs each figure into the header at once, so the order of the calls is the order on screen.
  auto figure = [&](std::size_t value, const std::string& caption, const char* name) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* number = ModerationCard::label(std::to_string(value), "font-size: 28px; font-weight: bold; color: white;");
    number->set_name(name);
    // label() aligns to the left; both lines of a figure are centred again here.
    number->set_xalign(0.5);
    auto* label = ModerationCard::label(caption, "font-size: 12px; color: rgba(255,255,255,0.8);");
    label->set_xalign(0.5);
    box->pack_start(*number, Gtk::PACK_SHRINK);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    // Number and caption are joined into one accessible name, so the figure can be announced as a
    // whole.
    box->get_accessible()->set_name(std::to_string(value) + " " + caption);
    header->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
  };
  figure(reports.size(), texts.modrReports(), "moderation_report_count");
  figure(videos.size(), texts.modrAffected(), "moderation_video_count");
  return header;
}

Gtk::Widget* ModerationTab::buildReportCard(const nlohmann::json& report) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  const std::string reportId = ModerationCard::text(report, "_id");
  const std::string videoId = ModerationCard::text(report, "videoId");
  Gtk::Box* card = ModerationCard::frame("report_card_" + reportId);

  Gtk::Widget* leading = nullptr;
  // The video record may be absent. The placeholder then takes the same 80 by 45 pixels as a
  // thumbnail, which keeps the titles of all cards in line.
  const nlohmann::json* video = ModerationCard::object(report, "video");
  if (video) {
    auto api = sl().get<services::ApiService>();
    const std::string thumbnail = ModerationCard::text(*video, "thumbnailUrl");
    // An empty or missing thumbnail is passed on as no value, so getThumbnailUrl() never receives
    // an empty stored text.
    std::optional<std::string> stored;
    if (!thumbnail.empty()) stored = thumbnail;
    leading = Gtk::make_managed<AppNetworkImage>(api->getThumbnailUrl(ModerationCard::text(*video, "url"), stored), 80,
                                                 45, "media-playback-start-symbolic", 8);
  } else {
    auto* placeholder = Gtk::make_managed<Gtk::Image>();
    placeholder->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_DND);
    placeholder->set_size_request(80, 45);
    leading = placeholder;
  }
  Gtk::Box* titles = ModerationCard::top(*card, *leading);
  // One fallback covers both cases: no video record at all, and a record without a usable
  // "titulo".
  std::string title = video ? ModerationCard::text(*video, "titulo") : "";
  if (title.empty()) title = texts.modrMissingVideo();
  auto* titleLabel = ModerationCard::label(title, "font-weight: bold;");
  // label() switches wrapping on. It goes off again before the ellipsis is set, so that a long
  // title is shortened on one line.
  titleLabel->set_line_wrap(false);
  ui::ShortenedText::ellipsize(*titleLabel);
  titles->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  titles->pack_start(*ModerationCard::label("ID: " + videoId, "font-size: 11px; opacity: 0.6;"), Gtk::PACK_SHRINK);
  card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* reasonRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* warning = Gtk::make_managed<Gtk::Image>();
  warning->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  reasonRow->pack_start(*warning, Gtk::PACK_SHRINK);
  reasonRow->pack_start(
      *ModerationCard::label(texts.modrReason() + ModerationCard::text(report, "reason"), "font-weight: bold;"),
      Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*reasonRow, Gtk::PACK_SHRINK);
  const std::string description = ModerationCard::text(report, "description");
  if (!description.empty())
    card->pack_start(*ModerationCard::label(description, "font-style: italic;"), Gtk::PACK_SHRINK);

  auto* byRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* person = Gtk::make_managed<Gtk::Image>();
  person->set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_BUTTON);
  byRow->pack_start(*person, Gtk::PACK_SHRINK);
  // The name is read only when "reporterId" is a nested record; a plain id text there, or a record
  // without "username", leads to the fallback name.
  std::string reporter;
  if (const nlohmann::json* who = ModerationCard::object(report, "reporterId"))
    reporter = ModerationCard::text(*who, "username");
  if (reporter.empty()) reporter = "Usuário desconhecido";
  byRow->pack_start(*ModerationCard::label(texts.modrBy() + reporter), Gtk::PACK_EXPAND_WIDGET);
  // The date is optional: when "createdAt" is missing, not a text or unparsable, the row simply
  // goes without it and the card is still built.
  auto created = report.is_object() ? report.find("createdAt") : report.end();
  if (report.is_object() && created != report.end() && created->is_string()) {
    if (auto date = reportDate(created->get<std::string>())) {
      auto* dateLabel = ModerationCard::label(*date, "font-size: 11px; opacity: 0.6;");
      dateLabel->set_name("report_date");
      byRow->pack_end(*dateLabel, Gtk::PACK_SHRINK);
    }
  }
  card->pack_start(*byRow, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  auto* ignore = ModerationCard::button(texts.modrIgnore(), "object-select-symbolic",
                                        "color: " + ui::inkCss(std::string("#4CAF50")) + ";");
  // Each button depends on the id it acts on. A report without a "videoId" can still be ignored,
  // but its remove button is greyed out.
  ignore->set_sensitive(!reportId.empty());
  // The id is captured by value because the handler runs long after this call, when the report it
  // came from may have left the list.
  ignore->signal_clicked().connect([this, reportId] { confirmDismissReport(reportId); });
  auto* remove = ModerationCard::button(texts.modrRemove(), "user-trash-symbolic",
                                        "color: white; background-image: none; background-color: #F44336;");
  remove->set_sensitive(!videoId.empty());
  remove->signal_clicked().connect([this, videoId] { confirmRemoveVideo(videoId); });
  actions->pack_start(*ignore, Gtk::PACK_SHRINK);
  actions->pack_start(*remove, Gtk::PACK_SHRINK);
  card->pack_start(*actions, Gtk::PACK_SHRINK);
  return card;
}

void ModerationTab::confirmDismissReport(std::string reportId) {
  // Repeats the condition that disables the button, so an empty id cannot reach the provider by
  // another caller either.
  if (reportId.empty()) return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  // The lambda captures nothing: provider and id are handed in by confirmThen() once the answer is
  // known, so no reference is held while the dialog is open.
  ReportAction dismiss = [](ManagementProvider& provider, std::string id) {
    return provider.dismissReport(std::move(id));
  };
  confirmThen(ConfirmStep{texts.modrIgnoreTitle(), texts.modrIgnoreText(), texts.modrIgnore(),
                          "color: " + ui::inkCss(std::string("#4CAF50")) + ";", texts.modrIgnored(), kReportGreen},
              std::move(dismiss), std::move(reportId));
}

void ModerationTab::confirmRemoveVideo(std::string videoId) {
  if (videoId.empty()) return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  // Only this provider call, the wording and the colours differ from dismissing; the asking and
  // reporting are shared. Note that the id here is that of the video, not of the report.
  ReportAction remove = [](ManagementProvider& provider, std::string id) {
    return provider.removeVideoFromModeration(std::move(id));
  };
  confirmThen(
      ConfirmStep{texts.modrRemoveTitle(), texts.modrRemoveText(), texts.modrRemoveConfirm(),
                  "color: white; background-image: none; background-color: #F44336;", texts.modrRemoved(), kReportRed},
      std::move(remove), std::move(videoId));
}

void ModerationTab::confirmThen(ConfirmStep step, ReportAction action, std::string id) {
  // The dialog gets its own copies of the texts, since it is built from inside the coroutine and
  // `step` ends with this function. Copying also leaves `step` intact for the snack bar values
  // read below.
  ui::DialogBuilder<bool> dialog = [title = step.title, text = step.text, confirm = step.confirm,
                                    cancel = std::string(ConsoleLanguage::of(*this).modCancel()),
                                    css = step.confirmCss](ui::DialogHandle<bool> handle) {
    return reportConfirmDialog(std::move(handle), title, text, confirm, cancel, css);
  };
  // Everything the coroutine needs comes in as a parameter, and the capture list stays empty.
  // Parameters are kept in the coroutine's frame, whereas captures live in the lambda object,
  // which is gone once confirmThen() returns while the dialog may still be open.
  auto run = [](ModerationTab* self, async::LifetimeToken::Weak alive, ui::DialogBuilder<bool> builder,
                ReportAction action, std::string id, std::string done, ui::Color colour) -> async::Task<void> {
    // Provider and messenger are looked up before the first await, while `self` is certain to
    // exist; after it `self` is not used again. The shared pointer keeps the provider alive until
    // the action has finished.
    std::shared_ptr<ManagementProvider> provider = ui::StateScope::maybeShare<ManagementProvider>(*self);
    if (!provider) co_return;
    ui::Messenger* messenger = ui::Messenger::of(*self);
    async::Task<std::optional<bool>> asking = ui::showDialog<bool>(*self, std::move(builder));
    // There are three outcomes: true, false from the cancel button, and no value when the dialog
    // ends without an answer. Only true goes on.
    std::optional<bool> answer = co_await asking;
    // A confirmed action is sent, even if the console rebuilt meanwhile, and
    // runs to its end even if the tab goes.
    if (answer != std::optional<bool>(true)) co_return;
    async::Task<bool> acting = action(*provider, std::move(id));
    // The tab may disappear during this wait as well, which is why the token is checked after it
    // and not before.
    const bool ok = co_await acting;
    // The messenger is a plain pointer found through the tab, so it is touched only while the
    // token says the tab is alive. If the tab has gone, the action still counts but is not
    // announced.
    if (ok && alive.alive() && messenger) messenger->showSnackBar(ui::SnackBar{done, colour});
  };
  // The weak token is taken here, while the tab exists. The task is detached because the click
  // that led here has nothing to wait with.
  async::detach(run(this, lifetime_.weak(), std::move(dialog), std::move(action), std::move(id), std::move(step.done),
                    step.doneColour));
}

}  // namespace quorlen::app
