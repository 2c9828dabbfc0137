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
#include "app/core/controls/app_network_image.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

constexpr ui::Color kReportGreen(0xFF4CAF50);
constexpr ui::Color kReportRed(0xFFF44336);

std::string reportText(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

const nlohmann::json* reportObject(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

Gtk::Label* reportLabel(const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

Gtk::Button* reportButton(const std::string& text, const char* icon, const std::string& css) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_always_show_image(true);
  button->get_accessible()->set_name(text);
  ui::addWidgetCss(*button, "button { " + css + " }");
  return button;
}

// A confirmation with a title, a text, "Cancelar" and one confirm button.
std::unique_ptr<Gtk::Widget> reportConfirmDialog(ui::DialogHandle<bool> handle, const std::string& title,
                                                 const std::string& text, const std::string& confirm,
                                                 const std::string& cancel, const std::string& confirmCss) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_border_width(20);
  box->set_size_request(380, -1);
  box->pack_start(*reportLabel(title, "font-weight: bold; font-size: 18px;"), Gtk::PACK_SHRINK);
  box->pack_start(*reportLabel(text), Gtk::PACK_SHRINK);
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

ModerationTab::ModerationTab()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& self) { return build(self); }) {
  get_style_context()->add_class("moderation-tab");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
}

ModerationTab::~ModerationTab() = default;

std::optional<std::string> ModerationTab::reportDate(const std::string& createdAt) {
  std::string text = createdAt;
  // A bare date is a valid ISO 8601 value as well.
  if (text.size() == 10) text += "T00:00:00";
  GTimeZone* zone = g_time_zone_new_utc();
  GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), zone);
  g_time_zone_unref(zone);
  if (!parsed) {
    log::warning("Error parsing date: invalid date \"" + createdAt + "\"");
    return std::nullopt;
  }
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
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_border_width(16);
  column->pack_start(*buildHeader(reports), Gtk::PACK_SHRINK);
  if (provider.moderationReportsState() == ManagementProvider::LoadState::Failed) {
    auto* failure = reportLabel(texts.modrLoadFailed(), "color: #F44336;");
    failure->set_name("moderation_load_failed");
    column->pack_start(*failure, Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(texts.consoleTryAgain());
    retry->get_accessible()->set_name(texts.consoleTryAgain());
    retry->set_halign(Gtk::ALIGN_START);
    retry->signal_clicked().connect([&provider] { async::detach(provider.fetchModerationReports()); });
    column->pack_start(*retry, Gtk::PACK_SHRINK);
  } else if (reports.empty()) {
    auto* empty = reportLabel(texts.modrEmpty());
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
  std::set<std::string> videos;
  for (const nlohmann::json& report : reports) videos.insert(reportText(report, "videoId"));
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  header->set_homogeneous(true);
  header->set_border_width(4);
  ui::addWidgetCss(*header,
                   "box { background-image: linear-gradient(to right, #B71C1C, #E53935); border-radius: 16px; "
                   "padding: 16px; }");
  auto figure = [&](std::size_t value, const std::string& caption, const char* name) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* number = reportLabel(std::to_string(value), "font-size: 28px; font-weight: bold; color: white;");
    number->set_name(name);
    number->set_xalign(0.5);
    auto* label = reportLabel(caption, "font-size: 12px; color: rgba(255,255,255,0.8);");
    label->set_xalign(0.5);
    box->pack_start(*number, Gtk::PACK_SHRINK);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    box->get_accessible()->set_name(std::to_string(value) + " " + caption);
    header->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
  };
  figure(reports.size(), texts.modrReports(), "moderation_report_count");
  figure(videos.size(), texts.modrAffected(), "moderation_video_count");
  return header;
}

Gtk::Widget* ModerationTab::buildReportCard(const nlohmann::json& report) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  const std::string reportId = reportText(report, "_id");
  const std::string videoId = reportText(report, "videoId");
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->set_name("report_card_" + reportId);
  ui::addWidgetCss(*card, "box { background-color: rgba(255,255,255,0.05); border-radius: 12px; padding: 12px; }");

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  const nlohmann::json* video = reportObject(report, "video");
  if (video) {
    auto api = sl().get<services::ApiService>();
    const std::string thumbnail = reportText(*video, "thumbnailUrl");
    std::optional<std::string> stored;
    if (!thumbnail.empty()) stored = thumbnail;
    auto* image = Gtk::make_managed<AppNetworkImage>(api->getThumbnailUrl(reportText(*video, "url"), stored), 80, 45,
                                                     "media-playback-start-symbolic", 8);
    top->pack_start(*image, Gtk::PACK_SHRINK);
  } else {
    auto* placeholder = Gtk::make_managed<Gtk::Image>();
    placeholder->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_DND);
    placeholder->set_size_request(80, 45);
    top->pack_start(*placeholder, Gtk::PACK_SHRINK);
  }
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  std::string title = video ? reportText(*video, "titulo") : "";
  if (title.empty()) title = texts.modrMissingVideo();
  auto* titleLabel = reportLabel(title, "font-weight: bold;");
  titleLabel->set_line_wrap(false);
  titleLabel->set_ellipsize(Pango::ELLIPSIZE_END);
  titles->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  titles->pack_start(*reportLabel("ID: " + videoId, "font-size: 11px; opacity: 0.6;"), Gtk::PACK_SHRINK);
  top->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*top, Gtk::PACK_SHRINK);
  card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* reasonRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* warning = Gtk::make_managed<Gtk::Image>();
  warning->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  reasonRow->pack_start(*warning, Gtk::PACK_SHRINK);
  reasonRow->pack_start(*reportLabel(texts.modrReason() + reportText(report, "reason"), "font-weight: bold;"),
                        Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*reasonRow, Gtk::PACK_SHRINK);
  const std::string description = reportText(report, "description");
  if (!description.empty()) card->pack_start(*reportLabel(description, "font-style: italic;"), Gtk::PACK_SHRINK);

  auto* byRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* person = Gtk::make_managed<Gtk::Image>();
  person->set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_BUTTON);
  byRow->pack_start(*person, Gtk::PACK_SHRINK);
  std::string reporter;
  if (const nlohmann::json* who = reportObject(report, "reporterId")) reporter = reportText(*who, "username");
  if (reporter.empty()) reporter = "Usuário desconhecido";
  byRow->pack_start(*reportLabel(texts.modrBy() + reporter), Gtk::PACK_EXPAND_WIDGET);
  auto created = report.is_object() ? report.find("createdAt") : report.end();
  if (report.is_object() && created != report.end() && created->is_string()) {
    if (auto date = reportDate(created->get<std::string>())) {
      auto* dateLabel = reportLabel(*date, "font-size: 11px; opacity: 0.6;");
      dateLabel->set_name("report_date");
      byRow->pack_end(*dateLabel, Gtk::PACK_SHRINK);
    }
  }
  card->pack_start(*byRow, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  auto* ignore = reportButton(texts.modrIgnore(), "object-select-symbolic", "color: #4CAF50;");
  ignore->set_sensitive(!reportId.empty());
  ignore->signal_clicked().connect([this, reportId] { confirmDismissReport(reportId); });
  auto* remove = reportButton(texts.modrRemove(), "user-trash-symbolic",
                              "color: white; background-image: none; background-color: #F44336;");
  remove->set_sensitive(!videoId.empty());
  remove->signal_clicked().connect([this, videoId] { confirmRemoveVideo(videoId); });
  actions->pack_start(*ignore, Gtk::PACK_SHRINK);
  actions->pack_start(*remove, Gtk::PACK_SHRINK);
  card->pack_start(*actions, Gtk::PACK_SHRINK);
  return card;
}

void ModerationTab::confirmDismissReport(std::string reportId) {
  if (reportId.empty()) return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  ui::DialogBuilder<bool> dialog = [title = std::string(texts.modrIgnoreTitle()),
                                    text = std::string(texts.modrIgnoreText()),
                                    confirm = std::string(texts.modrIgnore()),
                                    cancel = std::string(texts.modCancel())](ui::DialogHandle<bool> handle) {
    return reportConfirmDialog(std::move(handle), title, text, confirm, cancel, "color: #4CAF50;");
  };
  auto run = [](ModerationTab* self, async::LifetimeToken::Weak alive, ui::DialogBuilder<bool> builder,
                std::string id) -> async::Task<void> {
    auto& provider = ui::StateScope::read<ManagementProvider>(*self);
    ui::Messenger* messenger = ui::Messenger::of(*self);
    const std::string done = ConsoleLanguage::of(*self).modrIgnored();
    async::Task<std::optional<bool>> asking = ui::showDialog<bool>(*self, std::move(builder));
    std::optional<bool> answer = co_await asking;
    if (!alive.alive() || answer != std::optional<bool>(true)) co_return;
    // The dialog is closed; the call runs to its end even if the tab goes.
    async::Task<bool> dismissing = provider.dismissReport(std::move(id));
    const bool ok = co_await dismissing;
    if (ok && alive.alive() && messenger) messenger->showSnackBar(ui::SnackBar{done, kReportGreen});
  };
  async::detach(run(this, lifetime_.weak(), std::move(dialog), std::move(reportId)));
}

void ModerationTab::confirmRemoveVideo(std::string videoId) {
  if (videoId.empty()) return;
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  ui::DialogBuilder<bool> dialog = [title = std::string(texts.modrRemoveTitle()),
                                    text = std::string(texts.modrRemoveText()),
                                    confirm = std::string(texts.modrRemoveConfirm()),
                                    cancel = std::string(texts.modCancel())](ui::DialogHandle<bool> handle) {
    return reportConfirmDialog(std::move(handle), title, text, confirm, cancel,
                               "color: white; background-image: none; background-color: #F44336;");
  };
  auto run = [](ModerationTab* self, async::LifetimeToken::Weak alive, ui::DialogBuilder<bool> builder,
                std::string id) -> async::Task<void> {
    auto& provider = ui::StateScope::read<ManagementProvider>(*self);
    ui::Messenger* messenger = ui::Messenger::of(*self);
    const std::string done = ConsoleLanguage::of(*self).modrRemoved();
    async::Task<std::optional<bool>> asking = ui::showDialog<bool>(*self, std::move(builder));
    std::optional<bool> answer = co_await asking;
    if (!alive.alive() || answer != std::optional<bool>(true)) co_return;
    async::Task<bool> removing = provider.removeVideoFromModeration(std::move(id));
    const bool ok = co_await removing;
    if (ok && alive.alive() && messenger) messenger->showSnackBar(ui::SnackBar{done, kReportRed});
  };
  async::detach(run(this, lifetime_.weak(), std::move(dialog), std::move(videoId)));
}

}  // namespace quorlen::app
