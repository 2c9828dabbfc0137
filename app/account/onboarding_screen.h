#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include "app/core/models/app_config.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// The first-run pages of a social or niche tenant (b2b tenants never see
// them): a horizontal pager of three pages, a dot per page and one button.
// Its end stores that onboarding was done and hands over to the session
// router in its place, so there is no way back to it. Every text is
// Portuguese, whatever the language.
//
// A page moves with the button, a horizontal drag past a fifth of the width,
// one touchpad swipe or tilt of the wheel, or the Left and Right keys.
class OnboardingScreen : public Gtk::Box {
 public:
  struct Page {
    std::string title;
    std::string description;
    // An emoji, shown as a large picture.
    std::string image;
  };

  explicit OnboardingScreen(AppConfig config);
  ~OnboardingScreen() override;

  // The shop pages for a niche tenant, the feed pages for any other.
  static std::vector<Page> pagesFor(const AppConfig& config);

  const AppConfig& config() const { return config_; }
  const std::vector<Page>& pages() const { return pages_; }
  // The tenant's colour, or the theme's default seed when it is not "#"
  // and six hex digits.
  ui::Color accent() const { return accent_; }
  int currentPage() const { return current_; }
  Gtk::Button& nextButton() { return next_; }
  Gtk::Stack& pager() { return stack_; }
  // Takes the drags and scrolls that move the pages.
  Gtk::EventBox& swipeArea() { return swipeArea_; }
  // The width the dot of `page` is drawn with now.
  double dotWidth(int page) const;
  bool dotsAnimating() const { return dotsTick_ != 0; }

  // Moves the pager (animated when animations are on). False when `page`
  // is not one of the pages.
  bool goToPage(int page);

 private:
  void onButton();
  async::Task<void> finish();
  void onDragEnd(double dx, double dy);
  bool onScroll(GdkEventScroll* event);
  bool onKey(GdkEventKey* event);
  // 0 before the dots' animation, 1 at its end.
  double dotsProgress() const;
  bool drawDots(const Cairo::RefPtr<Cairo::Context>& cr);
  void startDotsAnimation(int from);
  void stopDotsAnimation();
  bool onDotsTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  AppConfig config_;
  ui::Color accent_;
  std::vector<Page> pages_;
  int current_ = 0;
  bool finishing_ = false;

  // Dots: from the previous page's layout to the current one's.
  int dotsFrom_ = 0;
  std::int64_t dotsStart_ = -1;
  double dotsT_ = 1;
  guint dotsTick_ = 0;

  // A touchpad swipe moves one page, until its stop event or a pause.
  double scrollDelta_ = 0;
  bool scrollSpent_ = false;
  guint32 lastScrollTime_ = 0;

  Gtk::EventBox swipeArea_;
  Gtk::Overlay overlay_;
  Gtk::Stack stack_;
  Gtk::Box controls_{Gtk::ORIENTATION_VERTICAL, 24};
  Gtk::DrawingArea dots_;
  Gtk::Button next_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  // Its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
