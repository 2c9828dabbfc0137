/*
 * Builds the list of assigned videos and rebuilds it from the profile and the hub's query and sort
 * key. The search bar only reports changes to the hub; the build reads them back from there,
 * filters and orders the videos, and makes a card for each. A card combines the video with its
 * watch progress, and its click hands both the video and the resume position to the hub. The
 * pointers to the widgets of the latest build are kept beside the list.
 */
#include "app/learning/assigned_videos_tab.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include "app/account/profile_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/learning/assigned_video_order.h"
#include "app/learning/assigned_video_progress.h"
#include "app/learning/learning_date.h"
#include "app/learning/learning_glass_card.h"
#include "app/learning/learning_load_failure.h"
#include "app/learning/my_learning_hub_screen.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

constexpr const char* kAssignedGreen = "#34C759";
constexpr const char* kAssignedIndigo = "#5856D6";
constexpr const char* kAssignedOrange = "#FF9500";

// A rounded chip of an icon and a text; the text's label is handed back.
Gtk::Label* assignedChip(Gtk::Box& into, const char* icon, std::string_view text, const char* color) {
  auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  ui::addWidgetCss(
      *chip, std::string("* { background-color: alpha(") + color + ", 0.15); border-radius: 8px; padding: 2px 8px; }");
  // A null icon gives a chip with text alone, as the watched percentage uses.
  if (icon) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
    ui::addWidgetCss(*image, std::string("* { color: ") + color + "; }");
    chip->pack_start(*image, Gtk::PACK_SHRINK);
  }
  // The text colour is derived from the chip's own colour, with grey standing in should the hex
  // text not parse.
  Gtk::Label* shown = LearningTab::label(
      text, "* { color: " + ui::inkCss(ui::Color::fromHex(color).value_or(ui::colors::grey)) + "; font-size: small; }");
  // A long date breaks within its chip rather than widen a narrow card.
  shown->set_line_wrap(true);
  // Wide enough to ask for its whole text on one line where there is room.
  shown->set_max_width_chars(40);
  chip->pack_start(*shown, Gtk::PACK_SHRINK);
  chip->set_halign(Gtk::ALIGN_START);
  into.pack_start(*chip, Gtk::PACK_SHRINK);
  return shown;
}

}  // namespace

// The callbacks capture this and reach the hub only when they run, by which time the base class
// has set hub_.
AssignedVideosTab::AssignedVideosTab(MyLearningHubScreen& hub)
    : LearningTab(hub, [this] { return reloadProfile(hub_.profile()); }),
      searchBar_([this](std::string query) { hub_.setQuery(std::move(query)); },
                 [this](std::string key) { hub_.setSortKey(std::move(key)); }) {
  pack_start(searchBar_, Gtk::PACK_SHRINK);
  pack_start(pull(), Gtk::PACK_EXPAND_WIDGET);
}

AssignedVideosTab::~AssignedVideosTab() = default;

std::unique_ptr<Gtk::Widget> AssignedVideosTab::build(ui::Rebuilder& rebuilder) {
  // The cards point at widgets of the previous build, so they are dropped first; that way the
  // early return below leaves no old pointers behind either.
  cards_.clear();
  std::unique_ptr<Gtk::Box> list = startList(12, 8);
  const AppLocalizations& l10n = textsOf(rebuilder);
  ProfileProvider* profile = ui::StateScope::maybeRead<ProfileProvider>(rebuilder);
  // With no profile in scope the result is the bare list, with neither a load state nor cards.
  if (!profile) return list;
  rebuilder.watch(*profile);

  // The videos are added only when this returns true; the callback lets the hub load the profile
  // again.
  if (addLoadState(*list, profile->isLoading(), profile->assignedVideosFailed(), l10n.hubLoadFailed(),
                   [this] { hub_.loadProfile(); })) {
    // The result is a separate vector that lives only as long as this build, so whatever outlasts
    // it must copy its video.
    const std::vector<VideoModel> shown =
        AssignedVideoOrder::apply(profile->assignedVideos(), hub_.query(), hub_.sortKey());
    if (shown.empty()) {
      addEmptyState(*list, "emblem-ok-symbolic", kAssignedGreen, l10n.hubAssignedEmptyTitle(),
                    l10n.hubAssignedEmptyText());
    } else {
      for (std::size_t i = 0; i < shown.size(); ++i) {
        list->pack_start(*buildCard(shown[i], l10n, *profile, i), Gtk::PACK_SHRINK);
      }
    }
  }
  finishList(*list);
  return list;
}

Gtk::Widget* AssignedVideosTab::buildCard(const VideoModel& video, const AppLocalizations& l10n,
                                          const ProfileProvider& profile, std::size_t position) {
  // The history is searched from the start for every card, so the cost grows with cards times
  // history entries.
  const AssignedVideoProgress progress = AssignedVideoProgress::of(video.id(), profile.userHistory());
  const bool completed = progress.completed();
  const char* accent = completed ? kAssignedGreen : kAssignedIndigo;
  Card card;
  card.videoId = video.id();
  // Set once here and used for both the badge and the click, so the time shown is the time the
  // video opens at.
  card.startAt = progress.resumeAt();

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);

  auto* thumb = Gtk::make_managed<Gtk::Overlay>();
  std::string thumbnail;
  // Without a registered API service the address stays empty and the image widget is still
  // created, which keeps the card's layout.
  if (sl().isRegistered<services::ApiService>())
    thumbnail = sl().get<services::ApiService>()->getThumbnailUrl(video.url(), video.thumbnailUrl());
  thumb->add(*Gtk::make_managed<AppNetworkImage>(thumbnail, 120, 72, "image-x-generic-symbolic", 12));
  auto* badgeBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  badgeBox->set_halign(Gtk::ALIGN_END);
  badgeBox->set_valign(Gtk::ALIGN_END);
  badgeBox->set_margin_end(4);
  badgeBox->set_margin_bottom(4);
  ui::addWidgetCss(*badgeBox, "* { background-color: rgba(0,0,0,0.7); border-radius: 6px; padding: 1px 4px; }");
  auto* play = Gtk::make_managed<Gtk::Image>();
  play->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_MENU);
  ui::addWidgetCss(*play, "* { color: #FFFFFF; }");
  badgeBox->pack_start(*play, Gtk::PACK_SHRINK);
  // A resume position of 125 seconds shows as "2:05"; without one the badge carries the general
  // video text.
  card.badge = label(card.startAt ? AssignedVideoProgress::clock(*card.startAt) : l10n.hubVideoBadge(),
                     "* { color: #FFFFFF; font-size: small; font-weight: bold; }");
  badgeBox->pack_start(*card.badge, Gtk::PACK_SHRINK);
  thumb->add_overlay(*badgeBox);
  row->pack_start(*thumb, Gtk::PACK_SHRINK);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  middle->set_valign(Gtk::ALIGN_CENTER);
  card.title = label(video.title(), "* { font-weight: bold; }");
  card.title->set_line_wrap(true);
  // GTK applies the line limit only to a label that both wraps and ellipsizes, so these three
  // calls belong together.
  card.title->set_lines(2);
  ui::ShortenedText::ellipsize(*card.title);
  middle->pack_start(*card.title, Gtk::PACK_SHRINK);
  // One chip under the other, each breaking its text where the card is
  // narrow: side by side they held a phone's window wider.
  auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  if (video.dueDate()) {
    card.dueChip = assignedChip(*chips, "alarm-symbolic",
                                std::string(l10n.hubDueOn()) + LearningDate::format(video.dueDate()), kAssignedOrange);
  }
  // Completion wins over the percentage: a rate of 0.96 shows the completed chip, 0.5 shows 50
  // with the suffix, and 0 shows no status chip.
  if (completed) {
    card.statusChip = assignedChip(*chips, "object-select-symbolic", l10n.hubCompleted(), kAssignedGreen);
  } else if (progress.rate() > 0) {
    card.statusChip =
        assignedChip(*chips, nullptr, std::to_string(progress.percent()) + l10n.hubWatchedSuffix(), kAssignedIndigo);
  }
  middle->pack_start(*chips, Gtk::PACK_SHRINK);
  card.bar = Gtk::make_managed<Gtk::ProgressBar>();
  // From 0.95 on the bar is drawn full to agree with the completed chip. Other rates come from the
  // history unchecked, so they are clamped to the range a progress bar accepts.
  card.bar->set_fraction(completed ? 1.0 : std::clamp(progress.rate(), 0.0, 1.0));
  card.bar->get_accessible()->set_name(video.title());
  ui::addWidgetCss(*card.bar, std::string("progress { background-color: ") + accent +
                                  "; min-height: 4px; } trough { min-height: 4px; min-width: 48px; }");
  middle->pack_start(*card.bar, Gtk::PACK_SHRINK);
  row->pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);

  auto* go = Gtk::make_managed<Gtk::Image>();
  go->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  go->set_valign(Gtk::ALIGN_CENTER);
  ui::addWidgetCss(*go, std::string("* { color: ") + accent + "; }");
  row->pack_start(*go, Gtk::PACK_SHRINK);

  auto* content = Gtk::make_managed<LearningGlassCard>(*row, 12);
  // The button wraps the whole card, so a click anywhere on it opens the video. Its child is not a
  // plain label, so the accessible name is set by hand.
  card.button = Gtk::make_managed<Gtk::Button>();
  card.button->set_relief(Gtk::RELIEF_NONE);
  card.button->add(*content);
  card.button->get_accessible()->set_name(video.title());
  std::optional<std::int64_t> startAt = card.startAt;
  // The video and position are captured by copy, because the list they come from and the local
  // card are gone before a click can arrive.
  card.button->signal_clicked().connect([this, video, startAt] {
    hub_.openAssignedVideo(video, startAt ? std::optional<int>(static_cast<int>(*startAt)) : std::nullopt);
  });
  // Each card starts 60 ms after the one before it: position 0 at once, position 2 after 120 ms.
  ui::EntranceAnimation::play(*card.button, {ui::EntranceAnimation::Effect::SlideUp, std::chrono::milliseconds(400),
                                             std::chrono::milliseconds(60 * position)});
  // Copies the pointers, not the widgets, which are managed and belong to their containers. Cards
  // are added in build order, so their index matches the position on screen.
  cards_.push_back(card);
  return card.button;
}

}  // namespace quorlen::app
