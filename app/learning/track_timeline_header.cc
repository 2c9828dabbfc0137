/*
 * Builds the whole card in the constructor from the track as it is at that moment. Nothing updates
 * it afterwards, so a changed track needs a new header. Whether the track has a progress record
 * picks the lower part: percentage, bar and possibly the sign-off notice, or else the join button.
 * Pointers to parts that were not made stay null, and callers of the accessors must expect that.
 */
#include "app/learning/track_timeline_header.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "platform/text/percentage.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

constexpr ui::Color kHeaderPurple{0xFF7C4DFF};

// The label is managed: the container it is packed into deletes it. Callers must therefore pack it
// and may keep just a plain pointer. Empty `css` leaves the theme's style alone.
Gtk::Label* headerLabel(const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  return label;
}

Gtk::Image* headerIcon(const char* name, int size, ui::Color color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  // Takes precedence over ICON_SIZE_BUTTON above, so the icon gets exactly `size` pixels.
  image->set_pixel_size(size);
  // GTK draws symbolic icons in the CSS text colour, which is why the icon names passed here end
  // in "-symbolic".
  ui::addWidgetCss(*image, "* { color: " + color.css() + "; }");
  return image;
}

}  // namespace

TrackTimelineHeader::TrackTimelineHeader(const TrackModel& track, std::string joinLabel, std::function<void()> onJoin)
    : WebSafeBlur(15, 20), column_(Gtk::ORIENTATION_VERTICAL, 12) {
  const std::optional<TrackProgressModel>& progress = track.progress();
  // Having a progress record is what counts as enrolled, not the rate: a learner at 0.0 sees "0%"
  // and an empty bar, not the join button.
  const bool enrolled = progress.has_value();
  // Taken from the record's own answer rather than from `rate`, so the badge and the green bar do
  // not depend on the percentage shown.
  const bool completed = enrolled && progress->isFullyCompleted();
  const double rate = enrolled ? progress->progressRate() : 0.0;

  column_.set_margin_start(20);
  column_.set_margin_end(20);
  column_.set_margin_top(20);
  column_.set_margin_bottom(20);
  add(column_);

  ui::PlainText::set(description_, track.description());
  description_.set_xalign(0);
  description_.set_line_wrap(true);
  // Breaks inside a word when the word alone is wider than the line, so a long unbroken text
  // cannot widen the card.
  description_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  ui::addWidgetCss(description_, "* { opacity: 0.85; }");
  column_.pack_start(description_, Gtk::PACK_SHRINK);

  auto* rewardRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  rewardRow->pack_start(*headerIcon("starred-symbolic", 20, ui::colors::amber), Gtk::PACK_SHRINK);
  ui::PlainText::set(reward_, "Prêmio: " + std::to_string(track.rewardCoinsBonus()) + " moedas");
  reward_.set_xalign(0);
  ui::addWidgetCss(reward_, "* { font-weight: bold; }");
  // The reward text takes the spare width, which pushes the badge, when there is one, to the right
  // edge.
  rewardRow->pack_start(reward_, Gtk::PACK_EXPAND_WIDGET);
  if (completed) {
    auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    ui::addWidgetCss(*badge, "* { background-color: " + ui::colors::green.withOpacity(0.2).css() +
                                 "; border-radius: 12px; padding: 2px 8px; }");
    badge->pack_start(*headerIcon("emblem-ok-symbolic", 16, ui::colors::green), Gtk::PACK_SHRINK);
    badge->pack_start(*headerLabel("Concluída", "* { color: " + ui::colors::green.css() + "; font-weight: bold; }"),
                      Gtk::PACK_SHRINK);
    badge->set_valign(Gtk::ALIGN_CENTER);
    rewardRow->pack_start(*badge, Gtk::PACK_SHRINK);
    completedBadge_ = badge;
  }
  column_.pack_start(*rewardRow, Gtk::PACK_SHRINK);

  if (enrolled) {
    auto* progressRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    progressRow->pack_start(*headerLabel("Progresso Geral", "* { font-weight: bold; }"), Gtk::PACK_EXPAND_WIDGET);
    percent_ = headerLabel(std::to_string(percentOf(rate)) + "%", "* { font-weight: bold; }");
    progressRow->pack_start(*percent_, Gtk::PACK_SHRINK);
    column_.pack_start(*progressRow, Gtk::PACK_SHRINK);

    progressBar_ = Gtk::make_managed<Gtk::ProgressBar>();
    // Clamped like percentOf(), so bar and label agree: a rate of 1.2 fills the bar and is
    // labelled as 1.0 would be.
    progressBar_->set_fraction(std::clamp(rate, 0.0, 1.0));
    progressBar_->get_accessible()->set_name("Progresso Geral");
    // One colour serves both parts of the bar: full strength for the filled part, 0.15 opacity for
    // the trough behind it.
    const ui::Color fill = completed ? ui::colors::green : kHeaderPurple;
    ui::addWidgetCss(*progressBar_,
                     "trough, progress { min-height: 8px; border-radius: 4px; } trough { background-color: " +
                         fill.withOpacity(0.15).css() + "; } progress { background-color: " + fill.css() +
                         "; border: none; }");
    column_.pack_start(*progressBar_, Gtk::PACK_SHRINK);

    // Exactly the rate the backend stops at until the leader signs off.
    if (rate == kTheoryDoneRate && track.requiresManagerSignoff()) {
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      ui::addWidgetCss(*box, "* { background-color: " + kHeaderPurple.withOpacity(0.12).css() +
                                 "; border-radius: 8px; padding: 10px; }");
      auto* icon = headerIcon("dialog-information-symbolic", 20, kHeaderPurple);
      icon->set_valign(Gtk::ALIGN_START);
      box->pack_start(*icon, Gtk::PACK_SHRINK);
      notice_ = headerLabel("Teoria concluída! Aguardando avaliação prática presencial com seu líder.",
                            "* { color: " + kHeaderPurple.css() + "; }");
      // Without wrapping, the label would ask for the width of the whole sentence.
      notice_->set_line_wrap(true);
      box->pack_start(*notice_, Gtk::PACK_EXPAND_WIDGET);
      column_.pack_start(*box, Gtk::PACK_SHRINK);
    }
  } else {
    join_ = Gtk::make_managed<Gtk::Button>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->set_halign(Gtk::ALIGN_CENTER);
    content->pack_start(*headerIcon("list-add-symbolic", 16, ui::colors::white), Gtk::PACK_SHRINK);
    content->pack_start(*headerLabel(joinLabel, "* { color: #FFFFFF; font-weight: bold; }"), Gtk::PACK_SHRINK);
    join_->add(*content);
    // The button holds a box with an icon and a label instead of a text of its own, so screen
    // readers are given the name explicitly.
    join_->get_accessible()->set_name(joinLabel);
    ui::addWidgetCss(*join_, "button { background-image: none; background-color: " + ui::colors::blue.css() +
                                 "; border-radius: 12px; padding: 10px; }");
    // The callback moves into the handler and lives as long as the connection. Calling an empty
    // std::function throws, hence the check on each click.
    join_->signal_clicked().connect([onJoin = std::move(onJoin)] {
      if (onJoin) onJoin();
    });
    column_.pack_start(*join_, Gtk::PACK_SHRINK);
  }
  show_all();
}

TrackTimelineHeader::~TrackTimelineHeader() = default;

// Clamping comes before the conversion: -0.2 gives the same result as 0.0, and 1.3 the same as
// 1.0.
int TrackTimelineHeader::percentOf(double rate) { return text::Percentage::of(std::clamp(rate, 0.0, 1.0)); }

}  // namespace quorlen::app
