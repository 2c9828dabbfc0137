#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <gtkmm/border.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include "app/core/controls/web_safe_blur.h"

namespace quorlen::app {

// A shelf of cards that scrolls sideways inside a frosted frame. Round arrows
// on either edge, each over a soft fade, show only when there is more to see
// that way; a click on one scrolls the shelf by a fixed step.
class GlassHorizontalScroll : public Gtk::Box {
 public:
  using ItemBuilder = std::function<std::unique_ptr<Gtk::Widget>(int index)>;

  // What one arrow click scrolls, in pixels.
  static constexpr double kStep = 266;
  static constexpr std::chrono::milliseconds kScrollDuration{300};

  GlassHorizontalScroll(int itemCount, const ItemBuilder& itemBuilder, int height, Gtk::Border padding);
  ~GlassHorizontalScroll() override;

  // Animates the list by `distance` (positive towards the end), clamped to
  // its range. Does nothing before the list is laid out.
  void scrollBy(double distance);

  bool leftArrowShown() const { return showLeft_; }
  bool rightArrowShown() const { return showRight_; }
  Gtk::Button& leftArrow() { return leftArrow_; }
  Gtk::Button& rightArrow() { return rightArrow_; }
  Gtk::ScrolledWindow& list() { return scroller_; }
  Gtk::Box& cards() { return cards_; }
  // Whether a scroll animation is under way.
  bool scrolling() const { return tick_ != 0; }

 private:
  bool laidOut() const;
  double maxOffset() const;
  void updateArrows();
  void setArrowTexts();
  void stopScroll();
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer data);
  bool drawFade(const Cairo::RefPtr<Cairo::Context>& cr, bool left);

  Gtk::Overlay stack_;
  WebSafeBlur frame_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box cards_;
  Gtk::DrawingArea leftFade_;
  Gtk::DrawingArea rightFade_;
  Gtk::Button leftArrow_;
  Gtk::Button rightArrow_;
  bool showLeft_ = false;
  bool showRight_ = false;

  guint tick_ = 0;
  gint64 scrollStartUs_ = -1;
  double scrollFrom_ = 0;
  double scrollTo_ = 0;
};

}  // namespace quorlen::app
