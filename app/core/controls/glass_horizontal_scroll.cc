/*
 * Lays cards out in a horizontally scrolling row, with a fade and an arrow over each edge that
 * still hides cards. The scroller's horizontal adjustment is the shared state: arrows, wheel and
 * scrollbar change it, and its signals lead to updateArrows, which shows or hides both overlays of
 * a side together. An arrow click goes through scrollBy, which either jumps or starts a tick
 * callback that moves the adjustment frame by frame.
 */
#include "app/core/controls/glass_horizontal_scroll.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"

namespace quorlen::app {

namespace {

constexpr int kFadeWidth = 24;
constexpr int kArrowMargin = 4;

// Slow at both ends and steepest in the middle: 0.25 gives 0.0625, 0.5 gives 0.5 and 0.75 gives
// 0.9375.
double easeInOutCubic(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

void styleArrow(Gtk::Button& button, const char* icon) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "button { border-radius: 9999px; min-width: 32px; min-height: 32px; padding: 2px;"
      " background-color: alpha(@theme_bg_color, 0.6); border: 1px solid alpha(white, 0.2); }");
  button.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Keeps the constructor's show_all from revealing the arrow; updateArrows decides when it
  // appears.
  button.set_no_show_all(true);
}

}  // namespace

GlassHorizontalScroll::GlassHorizontalScroll(int itemCount, const ItemBuilder& itemBuilder, int height,
                                             Gtk::Border padding)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), frame_(15, 20), cards_(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_size_request(-1, height);
  for (int i = 0; i < itemCount; ++i) {
    std::unique_ptr<Gtk::Widget> card = itemBuilder(i);
    // A builder may return null for an index; that item is left out and takes no space.
    if (!card) continue;
    // Ownership passes from the unique_ptr to the container, which destroys the managed card with
    // itself.
    cards_.pack_start(*Gtk::manage(card.release()), Gtk::PACK_SHRINK);
  }
  // Always shown: the thumb tells that the shelf scrolls even without arrows.
  scroller_.set_policy(Gtk::POLICY_ALWAYS, Gtk::POLICY_NEVER);
  scroller_.set_overlay_scrolling(false);
  scroller_.add(cards_);
  scroller_.set_margin_start(padding.get_left());
  scroller_.set_margin_end(padding.get_right());
  scroller_.set_margin_top(padding.get_top());
  scroller_.set_margin_bottom(padding.get_bottom());
  frame_.add(scroller_);
  stack_.add(frame_);

  for (auto* fade : {&leftFade_, &rightFade_}) {
    fade->set_size_request(kFadeWidth, -1);
    fade->set_halign(fade == &leftFade_ ? Gtk::ALIGN_START : Gtk::ALIGN_END);
    fade->set_valign(Gtk::ALIGN_FILL);
    fade->set_no_show_all(true);
    fade->signal_draw().connect(
        [this, left = fade == &leftFade_](const Cairo::RefPtr<Cairo::Context>& cr) { return drawFade(cr, left); });
    stack_.add_overlay(*fade);
    // The fades only dress the edge: clicks go to the cards beneath.
    stack_.set_overlay_pass_through(*fade, true);
  }
  styleArrow(leftArrow_, "go-previous-symbolic");
  styleArrow(rightArrow_, "go-next-symbolic");
  leftArrow_.set_halign(Gtk::ALIGN_START);
  leftArrow_.set_margin_start(kArrowMargin);
  rightArrow_.set_halign(Gtk::ALIGN_END);
  rightArrow_.set_margin_end(kArrowMargin);
  leftArrow_.signal_clicked().connect([this] { scrollBy(-kStep); });
  rightArrow_.signal_clicked().connect([this] { scrollBy(kStep); });
  stack_.add_overlay(leftArrow_);
  stack_.add_overlay(rightArrow_);
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { setArrowTexts(); });

  auto adjustment = scroller_.get_hadjustment();
  // Moves (by the arrows, a drag, the wheel) and layout changes (the first
  // layout tells whether the cards overflow) both decide the arrows.
  adjustment->signal_value_changed().connect([this] { updateArrows(); });
  adjustment->signal_changed().connect([this] { updateArrows(); });
  stack_.set_vexpand(true);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

// The tick callback holds a raw pointer to this object, so it must be gone before the members are.
GlassHorizontalScroll::~GlassHorizontalScroll() { stopScroll(); }

void GlassHorizontalScroll::setArrowTexts() {
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  // Outside any localization scope the Portuguese texts are used, so the arrows still have a
  // tooltip and a spoken name.
  const AppLocalizations& texts = l10n ? *l10n : lookupAppLocalizations(Locale("pt"));
  leftArrow_.set_tooltip_text(texts.shelfScrollLeft());
  leftArrow_.get_accessible()->set_name(texts.shelfScrollLeft());
  rightArrow_.set_tooltip_text(texts.shelfScrollRight());
  rightArrow_.get_accessible()->set_name(texts.shelfScrollRight());
}

bool GlassHorizontalScroll::laidOut() const {
  auto adjustment = const_cast<Gtk::ScrolledWindow&>(scroller_).get_hadjustment();
  // The page size stays 0 until the scroller is first given its space; before that, offsets and
  // limits mean nothing.
  return adjustment->get_page_size() > 0;
}

double GlassHorizontalScroll::maxOffset() const {
  auto adjustment = const_cast<Gtk::ScrolledWindow&>(scroller_).get_hadjustment();
  // Content 1200 wide in a 400 page can scroll to 800; content narrower than the page gives 0
  // rather than a negative limit.
  return std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
}

void GlassHorizontalScroll::updateArrows() {
  if (!laidOut()) return;
  const double offset = scroller_.get_hadjustment()->get_value();
  const double max = maxOffset();
  const bool left = std::isfinite(offset) && offset > 0;
  const bool right = std::isfinite(offset) && std::isfinite(max) && offset < max;
  // This runs at every step of a scroll, so visibility is touched only when a side really changes.
  if (left == showLeft_ && right == showRight_) return;
  showLeft_ = left;
  showRight_ = right;
  leftFade_.set_visible(left);
  leftArrow_.set_visible(left);
  rightFade_.set_visible(right);
  rightArrow_.set_visible(right);
}

void GlassHorizontalScroll::scrollBy(double distance) {
  if (!laidOut()) return;
  auto adjustment = scroller_.get_hadjustment();
  // Counted from the present offset, not from the goal of a running animation: a second click at
  // offset 100 with a distance of 300 aims for 400, within the limits.
  const double target = std::clamp(adjustment->get_value() + distance, 0.0, maxOffset());
  auto settings = Gtk::Settings::get_default();
  if ((settings && !settings->property_gtk_enable_animations().get_value()) || !scroller_.get_mapped()) {
    // A running animation must end first, or its next tick would overwrite the jump.
    stopScroll();
    adjustment->set_value(target);
    return;
  }
  scrollFrom_ = adjustment->get_value();
  scrollTo_ = target;
  // Marks the start time as not yet known; the first tick fills it in, so the wait for that frame
  // does not count as elapsed time.
  scrollStartUs_ = -1;
  // A callback already running is kept and simply picks up the new start, goal and time.
  if (!tick_) tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(scroller_.gobj()), &onTick, this, nullptr);
}

void GlassHorizontalScroll::stopScroll() {
  if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(scroller_.gobj()), tick_);
  tick_ = 0;
}

gboolean GlassHorizontalScroll::onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<GlassHorizontalScroll*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (self->scrollStartUs_ < 0) self->scrollStartUs_ = now;
  const double t = std::clamp(
      double(now - self->scrollStartUs_) / double(std::chrono::microseconds(kScrollDuration).count()), 0.0, 1.0);
  auto adjustment = self->scroller_.get_hadjustment();
  if (t >= 1) {
    // Returning G_SOURCE_REMOVE ends the callback, so its id is cleared here; otherwise stopScroll
    // would try to remove it again. The goal is then set exactly, without rounding from the curve.
    self->tick_ = 0;
    adjustment->set_value(self->scrollTo_);
    return G_SOURCE_REMOVE;
  }
  // From 100 to 400, a quarter of the time gives 100 + 300 * 0.0625 = 118.75.
  adjustment->set_value(self->scrollFrom_ + (self->scrollTo_ - self->scrollFrom_) * easeInOutCubic(t));
  return G_SOURCE_CONTINUE;
}

bool GlassHorizontalScroll::drawFade(const Cairo::RefPtr<Cairo::Context>& cr, bool left) {
  Gdk::RGBA background;
  // A theme that does not define this colour gets a white fade.
  if (!get_style_context()->lookup_color("theme_bg_color", background)) background.set_rgba(1, 1, 1, 1);
  const double width = left ? leftFade_.get_allocated_width() : rightFade_.get_allocated_width();
  const double height = left ? leftFade_.get_allocated_height() : rightFade_.get_allocated_height();
  // The gradient starts at the outer edge on both sides, running from width back to 0 on the
  // right, so the same two stops serve both: nearly opaque outside, clear towards the cards.
  auto gradient = Cairo::LinearGradient::create(left ? 0 : width, 0, left ? width : 0, 0);
  gradient->add_color_stop_rgba(0, background.get_red(), background.get_green(), background.get_blue(), 0.9);
  gradient->add_color_stop_rgba(1, background.get_red(), background.get_green(), background.get_blue(), 0);
  cr->set_source(gradient);
  cr->rectangle(0, 0, width, height);
  cr->fill();
  return true;
}

}  // namespace quorlen::app
