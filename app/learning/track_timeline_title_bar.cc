/*
 * Lays out a back button and an optional one-line title, then ties the bar's height to a scroll
 * adjustment. The bar starts collapsed and moves only once follow() has connected it; each value
 * change then recomputes the height through setHeight(). The connection captures the bar itself,
 * so the destructor has to cut it.
 */
#include "app/learning/track_timeline_title_bar.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {}  // namespace

TrackTimelineTitleBar::TrackTimelineTitleBar(std::optional<std::string> title)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_valign(Gtk::ALIGN_START);
  ui::addWidgetCss(*this, "* { background-color: transparent; padding: 0 8px; }");
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  // The arrow and the title keep to the bar's top row at every height: at
  // the bottom of the full-height bar they left an empty band above them.
  back_.set_valign(Gtk::ALIGN_START);
  back_.set_margin_top(8);
  LocalizationScope::applyTexts(back_, [this](const AppLocalizations& l10n) {
    back_.set_tooltip_text(l10n.controlBack());
    back_.get_accessible()->set_name(l10n.controlBack());
  });
  pack_start(back_, Gtk::PACK_SHRINK);
  if (title) {
    title_.emplace();
    ui::PlainText::set(*title_, *title);
    title_->set_lines(1);
    ui::ShortenedText::ellipsize(*title_);
    title_->set_xalign(0);
    title_->set_valign(Gtk::ALIGN_START);
    title_->set_margin_top(14);
    ui::addWidgetCss(*title_, "* { font-weight: bold; font-size: 16pt; }");
    pack_start(*title_, Gtk::PACK_EXPAND_WIDGET);
  }
  setHeight(kCollapsedHeight);
}

TrackTimelineTitleBar::~TrackTimelineTitleBar() { scrolled_.disconnect(); }

void TrackTimelineTitleBar::follow(const Glib::RefPtr<Gtk::Adjustment>& adjustment) {
  // Cuts the earlier adjustment first, or its changes would go on resizing the bar as well. The
  // new one must not be null, since it is read at once below.
  scrolled_.disconnect();
  adjustment_ = adjustment;
  auto update = [this] {
    // Negative offsets count as 0, so the height never exceeds 120. An offset of 30.4 gives 120 -
    // 30 = 90; from 64 on the result stays at 56.
    const double offset = std::max(0.0, adjustment_->get_value());
    setHeight(std::max(kCollapsedHeight, kExpandedHeight - static_cast<int>(std::lround(offset))));
  };
  scrolled_ = adjustment_->signal_value_changed().connect(update);
  // The signal reports only later changes, so the current offset is applied here.
  update();
}

void TrackTimelineTitleBar::setHeight(int height) {
  height_ = height;
  set_size_request(-1, height);
}

}  // namespace quorlen::app
