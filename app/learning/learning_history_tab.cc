/*
 * Lists the watched videos as clickable rows made from the profile provider's data. A build clears
 * the row records, watches the language and the provider, then lets addLoadState choose between
 * spinner, failure and rows. HistoryRows picks the entries, and each becomes a button holding
 * thumbnail, title, date and either a done mark or a rate. A click goes to the hub, as does a
 * retry, while a pull reloads the provider directly. rows_ keeps pointers into the list last
 * built; the GTK containers own the widgets.
 */
#include "app/learning/learning_history_tab.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "app/account/profile_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/learning/history_rows.h"
#include "app/learning/learning_date.h"
#include "app/learning/learning_glass_card.h"
#include "app/learning/learning_load_failure.h"
#include "app/learning/my_learning_hub_screen.h"
#include "platform/text/percentage.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// Reads the entry's watchedAt as text. An entry that is no object, or whose key is missing or
// null, gives none, which LearningDate::format turns into an empty date. Another JSON type is
// dumped, so the number 7 becomes "7".
std::optional<std::string> historyWatchedAt(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find("watchedAt");
  if (it == entry.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

// The reload asks for hub_.profile() at each pull, since hub_ is not yet bound while this argument
// is made.
LearningHistoryTab::LearningHistoryTab(MyLearningHubScreen& hub)
    : LearningTab(hub, [this] { return reloadProfile(hub_.profile()); }) {
  pack_start(pull(), Gtk::PACK_EXPAND_WIDGET);
}

LearningHistoryTab::~LearningHistoryTab() = default;

std::unique_ptr<Gtk::Widget> LearningHistoryTab::build(ui::Rebuilder& rebuilder) {
  // The old records point into the list that this build replaces.
  rows_.clear();
  std::unique_ptr<Gtk::Box> list = startList(10, 12);
  const AppLocalizations& l10n = textsOf(rebuilder);
  ProfileProvider* profile = ui::StateScope::maybeRead<ProfileProvider>(rebuilder);
  if (!profile) return list;
  rebuilder.watch(*profile);

  if (addLoadState(*list, profile->isLoading(), profile->userHistoryFailed(), l10n.hubLoadFailed(),
                   [this] { hub_.loadProfile(); })) {
    const auto shown = HistoryRows::build(profile->userHistory());
    if (shown.empty()) {
      addEmptyState(*list, "document-open-recent-symbolic", nullptr, l10n.hubHistoryEmptyTitle(),
                    l10n.hubHistoryEmptyText());
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const ProfileProvider::HistoryEntry& item = shown[i];
      // Relies on HistoryRows::build to return only entries that have videoDetails.
      const VideoModel& video = *item.videoDetails;
      Row row;
      row.videoId = video.id();
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      // Stays empty when no ApiService is registered; the image is still made, so the row keeps
      // its layout.
      std::string thumbnail;
      if (sl().isRegistered<services::ApiService>())
        thumbnail = sl().get<services::ApiService>()->getThumbnailUrl(video.url(), video.thumbnailUrl());
      line->pack_start(*Gtk::make_managed<AppNetworkImage>(thumbnail, 80, 52, "image-x-generic-symbolic", 10),
                       Gtk::PACK_SHRINK);
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
      texts->set_valign(Gtk::ALIGN_CENTER);
      row.title = label(video.title(), "* { font-weight: bold; }");
      ui::ShortenedText::ellipsize(*row.title);
      texts->pack_start(*row.title, Gtk::PACK_SHRINK);
      row.date = label(std::string(l10n.hubWatchedOn()) + LearningDate::format(historyWatchedAt(item.entry)),
                       "* { opacity: 0.7; font-size: small; }");
      texts->pack_start(*row.date, Gtk::PACK_SHRINK);
      line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
      // The mark also depends on the assigned videos; they come from the same watched provider, so
      // one watch covers both.
      if (HistoryRows::isDone(item, profile->assignedVideos())) {
        auto* check = Gtk::make_managed<Gtk::Image>();
        check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        check->get_accessible()->set_name(l10n.hubCompleted());
        ui::addWidgetCss(*check, "* { color: #34C759; }");
        row.doneMark = check;
        line->pack_start(*check, Gtk::PACK_SHRINK);
      } else {
        row.rateChip = label(text::Percentage::text(HistoryRows::rateOf(item.entry)),
                             "* { color: #5856D6; background-color: alpha(#5856D6, 0.15); border-radius: 8px; "
                             "padding: 2px 8px; font-size: small; font-weight: bold; }");
        row.rateChip->set_valign(Gtk::ALIGN_CENTER);
        line->pack_start(*row.rateChip, Gtk::PACK_SHRINK);
      }
      auto* frame = Gtk::make_managed<LearningGlassCard>(*line, 10, 16);
      row.button = Gtk::make_managed<Gtk::Button>();
      row.button->set_relief(Gtk::RELIEF_NONE);
      row.button->add(*frame);
      row.button->get_accessible()->set_name(video.title());
      // video is captured by copy: it refers to data of this build, while the click comes later.
      row.button->signal_clicked().connect([this, video] { hub_.openHistoryVideo(video); });
      // The second time grows by 50 ms a row: 0 for the first, 100 for the third.
      ui::EntranceAnimation::play(*row.button, {ui::EntranceAnimation::Effect::SlideUp, std::chrono::milliseconds(400),
                                                std::chrono::milliseconds(50 * i)});
      list->pack_start(*row.button, Gtk::PACK_SHRINK);
      rows_.push_back(row);
    }
  }
  finishList(*list);
  return list;
}

}  // namespace quorlen::app
