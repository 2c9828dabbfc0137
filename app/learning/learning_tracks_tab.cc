/*
 * Shows the user's tracks as clickable cards with their progress. A build clears the card records,
 * watches the language and the track provider, and lets addLoadState decide whether cards may
 * appear. buildCard then makes one card per track in the provider's order, records its widgets in
 * cards_ and returns the button for build to pack. The rate drives the colour, icon, percentage
 * and bar, while the count comes from the list of completed videos. A click or a retry goes to the
 * hub; a pull asks the provider itself.
 */
#include "app/learning/learning_tracks_tab.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/models/track_model.h"
#include "app/learning/learning_glass_card.h"
#include "app/learning/learning_load_failure.h"
#include "app/learning/my_learning_hub_screen.h"
#include "app/learning/track_provider.h"
#include "platform/text/percentage.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// Accent of a track whose rate has reached 1.0. Both accents are pasted into style rules, so they
// must stay valid CSS colours.
constexpr const char* kTracksGreen = "#34C759";
constexpr const char* kTracksViolet = "#8B5CF6";

int tracksPercent(double rate) { return text::Percentage::of(rate); }

async::Task<void> tracksReload(TrackProvider* tracks) {
  if (tracks) co_await tracks->fetchMyTracks();
}

}  // namespace

LearningTracksTab::LearningTracksTab(MyLearningHubScreen& hub)
    : LearningTab(hub, [this] { return tracksReload(hub_.tracks()); }) {
  pack_start(pull(), Gtk::PACK_EXPAND_WIDGET);
}

LearningTracksTab::~LearningTracksTab() = default;

std::unique_ptr<Gtk::Widget> LearningTracksTab::build(ui::Rebuilder& rebuilder) {
  cards_.clear();
  std::unique_ptr<Gtk::Box> list = startList(12, 12);
  const AppLocalizations& l10n = textsOf(rebuilder);
  TrackProvider* tracks = ui::StateScope::maybeRead<TrackProvider>(rebuilder);
  if (!tracks) return list;
  rebuilder.watch(*tracks);

  // The provider's own error text comes first; the general one stands in when it is empty.
  const std::string message = tracks->error().empty() ? std::string(l10n.hubLoadFailed()) : tracks->error();
  if (addLoadState(*list, tracks->isLoading(), tracks->myTracksFailed(), message, [this] { hub_.fetchMyTracks(); })) {
    const std::vector<TrackModel>& shown = tracks->myTracks();
    if (shown.empty()) {
      addEmptyState(*list, "accessories-dictionary-symbolic", nullptr, l10n.hubTracksEmptyTitle(),
                    l10n.hubTracksEmptyText());
    }
    for (std::size_t i = 0; i < shown.size(); ++i) list->pack_start(*buildCard(shown[i], i), Gtk::PACK_SHRINK);
  }
  finishList(*list);
  return list;
}

Gtk::Widget* LearningTracksTab::buildCard(const TrackModel& track, std::size_t position) {
  // A track without progress counts as rate 0 with no completed videos, so one with five videos
  // reads "0 de 5 vídeos".
  const double rate = track.progress() ? track.progress()->progressRate() : 0.0;
  const std::size_t completed = track.progress() ? track.progress()->completedVideos().size() : 0;
  Card card;
  card.trackId = track.id();
  // Decided by the rate alone: at rate 1.0 with four of five videos completed the card is starred,
  // though its count reads "4 de 5 vídeos".
  card.done = rate >= 1.0;
  const char* accent = card.done ? kTracksGreen : kTracksViolet;

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* badge = Gtk::make_managed<Gtk::Image>();
  badge->set_from_icon_name(card.done ? "starred-symbolic" : "applications-science-symbolic",
                            Gtk::ICON_SIZE_LARGE_TOOLBAR);
  // At 44 by 44 pixels the 22px radius below, half the side, makes the badge round.
  badge->set_size_request(44, 44);
  ui::addWidgetCss(*badge, std::string("* { color: ") + accent + "; background-color: alpha(" + accent +
                               ", 0.15); border-radius: 22px; }");
  top->pack_start(*badge, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  card.title = label(track.title(), "* { font-weight: bold; }");
  ui::ShortenedText::ellipsize(*card.title);
  texts->pack_start(*card.title, Gtk::PACK_SHRINK);
  if (!track.description().empty()) {
    auto* description = label(track.description(), "* { opacity: 0.7; font-size: small; }");
    description->set_line_wrap(true);
    // GTK heeds set_lines only on a label that both wraps and ellipsizes, so these three calls
    // belong together.
    description->set_lines(2);
    ui::ShortenedText::ellipsize(*description);
    texts->pack_start(*description, Gtk::PACK_SHRINK);
  }
  top->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  top->pack_start(*arrow, Gtk::PACK_SHRINK);
  column->pack_start(*top, Gtk::PACK_SHRINK);

  auto* figures = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  card.percent = label(std::to_string(tracksPercent(rate)) + "% concluído",
                       std::string("* { font-weight: bold; color: ") + accent + "; }");
  figures->pack_start(*card.percent, Gtk::PACK_SHRINK);
  card.count = label(std::to_string(completed) + " de " + std::to_string(track.videos().size()) + " vídeos",
                     "* { opacity: 0.7; font-size: small; }");
  figures->pack_end(*card.count, Gtk::PACK_SHRINK);
  column->pack_start(*figures, Gtk::PACK_SHRINK);

  card.bar = Gtk::make_managed<Gtk::ProgressBar>();
  // The bar takes fractions from 0 to 1: a rate of 1.2 just fills it, while the percentage above
  // gets the rate unclamped.
  card.bar->set_fraction(std::clamp(rate, 0.0, 1.0));
  card.bar->get_accessible()->set_name(track.title());
  ui::addWidgetCss(*card.bar, std::string("progress { background-color: ") + accent +
                                  "; min-height: 6px; } trough { min-height: 6px; }");
  column->pack_start(*card.bar, Gtk::PACK_SHRINK);

  auto* frame = Gtk::make_managed<LearningGlassCard>(*column, 16);
  card.button = Gtk::make_managed<Gtk::Button>();
  card.button->set_relief(Gtk::RELIEF_NONE);
  card.button->add(*frame);
  card.button->get_accessible()->set_name(track.title());
  // The click comes after this call and track belongs to the provider, so only a copy of the id is
  // kept.
  const std::string id = track.id();
  card.button->signal_clicked().connect([this, id] { hub_.openTrack(id); });
  // The second time is 0 for the first card and 160 ms for the third.
  ui::EntranceAnimation::play(*card.button, {ui::EntranceAnimation::Effect::SlideUp, std::chrono::milliseconds(400),
                                             std::chrono::milliseconds(80 * position)});
  cards_.push_back(card);
  return card.button;
}

}  // namespace quorlen::app
