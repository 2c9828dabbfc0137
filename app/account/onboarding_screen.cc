/*
 * Shows a few introduction pages in a sliding stack, with page dots and one button laid over them,
 * then hands over to AuthWrapper. Button, drags, scrolling and arrow keys all turn pages through
 * goToPage, which checks the range and keeps stack, button label, accessible description and dots
 * in step with current_. The dots move on a frame-clock tick of their own, from dotsFrom_ to
 * current_, while dotsT_ runs from 0 to 1. On the last page the button starts finish(), which
 * stores the completed flag before it replaces the route.
 */
#include "app/account/onboarding_screen.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>

#include "app/core/controls/brand_color.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/shell/auth_wrapper.h"
#include "platform/log/log.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/theme_data.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The stack's 300 ms in the frame clock's unit. The two constants have to change together, or dots
// and pages stop moving at different times.
constexpr std::int64_t kOnboardingSlideMicroseconds = 300'000;
constexpr unsigned kOnboardingSlideMs = 300;
// Share of the page's width a drag has to cover: 80 pixels on a page 400 wide.
constexpr double kOnboardingDragShare = 0.2;
constexpr double kOnboardingScrollStep = 1.0;
// A pause this long between scroll events ends a touchpad swipe that sent
// no stop event.
constexpr guint32 kOnboardingScrollPauseMs = 300;
constexpr double kDotSize = 8;
constexpr double kDotGap = 8;

// Without a settings object, animations count as enabled.
bool onboardingAnimates(Gtk::Widget& widget) {
  auto settings = widget.get_settings();
  return !settings || settings->property_gtk_enable_animations().get_value();
}

double onboardingEase(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

// Mixes each channel by itself and rounds it: from 100 to 200 at 0.5 gives 150. With t between 0
// and 1 the result stays between the two colours.
ui::Color onboardingMix(ui::Color from, ui::Color to, double t) {
  auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
  return ui::Color::fromArgb(channel(from.alpha(), to.alpha()), channel(from.red(), to.red()),
                             channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The column and its labels are managed, so they belong to the container they are added to, here
// the stack.
Gtk::Widget* onboardingPageWidget(const OnboardingScreen::Page& page) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_border_width(40);
  // Room for the controls over the lower part.
  column->set_margin_bottom(140);
  auto* image = Gtk::make_managed<Gtk::Label>(page.image);
  image->get_style_context()->add_class("onboarding-image");
  // One step above the application's own style sheet, so that these sizes win over its rules.
  ui::addWidgetCss(*image, "label { font-size: 100px; }", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  auto* title = Gtk::make_managed<Gtk::Label>(page.title);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_line_wrap(true);
  ui::addWidgetCss(*title, "label { font-size: 28px; font-weight: bold; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  auto* description = Gtk::make_managed<Gtk::Label>(page.description);
  description->set_justify(Gtk::JUSTIFY_CENTER);
  description->set_line_wrap(true);
  description->set_max_width_chars(40);
  ui::addWidgetCss(*description, "label { font-size: 16px; opacity: 0.7; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  column->pack_start(*image, Gtk::PACK_SHRINK);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  column->pack_start(*description, Gtk::PACK_SHRINK);
  return column;
}

}  // namespace

// The list must not be empty: the constructor and goToPage both work with the last page's index.
// Its length is otherwise free, as the code goes by pages_.size().
std::vector<OnboardingScreen::Page> OnboardingScreen::pagesFor(const AppConfig& config) {
  if (config.businessModel() == AppBusinessModel::niche) {
    return {
        {"Bem-vindo à " + config.appName(), "Descubra produtos incríveis através de vídeos.", "\U0001F6CD\uFE0F"},
        {"Compre com um Toque", "Links diretos para os produtos facilitam sua compra.", "\U0001F6D2"},
        {"Ofertas Exclusivas", "Fique por dentro das novidades da marca.", "\u2728"},
    };
  }
  return {
      {"Bem-vindo ao " + config.appName(), "Assista vídeos engraçados em um feed infinito.", "\U0001F3A5"},
      {"Deslize para Navegar", "Deslize para cima ou para baixo para ver mais vídeos.", "\U0001F446"},
      {"Curta e Compartilhe", "Interaja com os vídeos que você ama.", "\u2764\uFE0F"},
  };
}

// accent_ and pages_ are made from config_, because the parameter has been moved from by then.
// config_ therefore has to be declared before both.
OnboardingScreen::OnboardingScreen(AppConfig config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      config_(std::move(config)),
      accent_(brandColor(config_)),
      pages_(pagesFor(config_)) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("onboarding-screen");

  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  stack_.set_transition_duration(kOnboardingSlideMs);
  // The index serves as the child's name, and goToPage finds the page by the same number.
  for (size_t i = 0; i < pages_.size(); ++i) stack_.add(*onboardingPageWidget(pages_[i]), std::to_string(i));
  overlay_.add(stack_);

  // Room for every dot at double width plus the gaps: three pages ask for 3 * 16 + 2 * 8 = 64
  // pixels. drawDots needs less and centres the row in it.
  dots_.set_size_request(int(pages_.size() * kDotSize * 2 + (pages_.size() - 1) * kDotGap), int(kDotSize));
  dots_.set_halign(Gtk::ALIGN_CENTER);
  dots_.signal_draw().connect(sigc::mem_fun(*this, &OnboardingScreen::drawDots));
  dots_.get_accessible()->set_role(Atk::ROLE_IMAGE);
  next_.set_hexpand(true);
  next_.set_label("Próximo");
  ui::addWidgetCss(next_,
                   "button { background-image: none; background-color: " + accent_.css() +
                       "; color: " + accent_.readableOn().css() +
                       "; border: none; border-radius: 12px; padding: 14px; font-size: 16px; "
                       "font-weight: bold; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  next_.signal_clicked().connect([this] { onButton(); });
  controls_.set_valign(Gtk::ALIGN_END);
  controls_.set_margin_start(24);
  controls_.set_margin_end(24);
  controls_.set_margin_bottom(40);
  controls_.pack_start(dots_, Gtk::PACK_SHRINK);
  controls_.pack_start(next_, Gtk::PACK_SHRINK);
  overlay_.add_overlay(controls_);

  // A window over the whole screen: drags are seen first (the capture
  // phase), even when they start on the button.
  swipeArea_.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  swipeArea_.add(overlay_);
  swipeArea_.signal_scroll_event().connect(sigc::mem_fun(*this, &OnboardingScreen::onScroll));
  drag_ = Gtk::GestureDrag::create(swipeArea_);
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_end().connect([this](double dx, double dy) { onDragEnd(dx, dy); });
  // Connected ahead of the default handler, so that onKey can stop a key by returning true.
  signal_key_press_event().connect(sigc::mem_fun(*this, &OnboardingScreen::onKey), false);
  pack_start(swipeArea_, Gtk::PACK_EXPAND_WIDGET);

  // Off screen the frame clock stops: the dots take their final look.
  dots_.signal_unmap().connect([this] {
    stopDotsAnimation();
    dotsT_ = 1;
  });
  signal_map().connect([this] {
    const auto* l10n = AppLocalizations::of(*this);
    dots_.get_accessible()->set_name(l10n ? l10n->onboardingPageIndicator() : "Indicador de página");
    // The keys reach the pager through the focused button.
    next_.grab_focus();
  });
}

OnboardingScreen::~OnboardingScreen() {
  tasks_.cancelAll();
  stopDotsAnimation();
}

// Returns false only for a page outside the range, so callers may pass current_ + 1 or current_ -
// 1 unchecked. Asking for the page already shown succeeds and starts no animation.
bool OnboardingScreen::goToPage(int page) {
  if (page < 0 || page >= int(pages_.size())) return false;
  if (page == current_) return true;
  const int from = current_;
  // Set before the animation starts, as the dots are drawn from dotsFrom_ towards current_.
  current_ = page;
  stack_.set_visible_child(std::to_string(page));
  next_.set_label(current_ == int(pages_.size()) - 1 ? "Começar" : "Próximo");
  dots_.get_accessible()->set_description(std::to_string(current_ + 1) + "/" + std::to_string(pages_.size()));
  startDotsAnimation(from);
  return true;
}

void OnboardingScreen::onButton() {
  if (current_ < int(pages_.size()) - 1) {
    goToPage(current_ + 1);
    return;
  }
  // Storing the flag takes a while and the button stays enabled, so a second click must not start
  // finish() again.
  if (finishing_) return;
  finishing_ = true;
  tasks_.spawn(finish());
}

async::Task<void> OnboardingScreen::finish() {
  auto preferences = sl().get<storage::PreferencesStore>();
  const bool stored = co_await preferences->setBool("onboarding_completed", true);
  // The next start shows the pages again; this one still goes on.
  if (!stored) log::warning("Onboarding: the completed flag could not be stored");
  // The page may have left the screen while the flag was being stored; there is then no route to
  // replace.
  if (!ui::WidgetLifetime::pageShown(*this)) co_return;
  ui::Route* route = ui::Route::of(*this);
  // Only the top route can be replaced; the button cannot be pressed while
  // another page covers this one.
  if (!route->isCurrent()) co_return;
  ui::RouteSettings settings;
  settings.name = "AuthWrapper";
  route->navigator()->replace(std::make_unique<AuthWrapper>(config_), std::move(settings));
}

// Turns the page only for a drag that is long enough and at least as wide as it is high. On a page
// 400 wide, dx = -100 with dy = 30 shows the next page, while dx = 100 with dy = 120 does nothing.
void OnboardingScreen::onDragEnd(double dx, double dy) {
  const double threshold = std::max(1, get_allocated_width()) * kOnboardingDragShare;
  if (std::abs(dx) < threshold || std::abs(dx) < std::abs(dy)) return;
  // A swipe is no click on the button it started on.
  drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  // Dragging the content to the left shows the next page.
  goToPage(current_ + (dx < 0 ? 1 : -1));
}

// Turns at most one page per touchpad swipe, by adding up small steps, and one page per event from
// a device that reports plain left and right. Vertical scrolling returns false and is left to
// other handlers.
bool OnboardingScreen::onScroll(GdkEventScroll* event) {
  int step = 0;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    // Either sign of a new swipe clears the sum and lets a page be turned again.
    if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event)) ||
        event->time - lastScrollTime_ > kOnboardingScrollPauseMs) {
      scrollDelta_ = 0;
      scrollSpent_ = false;
    }
    lastScrollTime_ = event->time;
    if (std::abs(event->delta_x) <= std::abs(event->delta_y)) return false;
    if (!scrollSpent_) {
      // Steps of 0.4 turn the page at the third event, when the sum reaches 1.2.
      scrollDelta_ += event->delta_x;
      if (std::abs(scrollDelta_) >= kOnboardingScrollStep) step = scrollDelta_ > 0 ? 1 : -1;
    }
  } else if (event->direction == GDK_SCROLL_RIGHT) {
    step = 1;
  } else if (event->direction == GDK_SCROLL_LEFT) {
    step = -1;
  } else {
    return false;
  }
  if (step != 0) {
    // The rest of a touchpad swipe is swallowed without effect. Plain left and right events leave
    // the flag off, so each of them counts.
    scrollSpent_ = event->direction == GDK_SCROLL_SMOOTH;
    goToPage(current_ + step);
  }
  return true;
}

// An arrow key is consumed even at the first or last page, where goToPage refuses the move, so
// that it does not shift the focus instead.
bool OnboardingScreen::onKey(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right) {
    goToPage(current_ + 1);
    return true;
  }
  if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) {
    goToPage(current_ - 1);
    return true;
  }
  return false;
}

double OnboardingScreen::dotsProgress() const { return onboardingEase(dotsT_); }

// The current dot is 16 pixels wide and the others 8. During a change the old one shrinks as the
// new one grows: halfway both are 12, so the row keeps its total width.
double OnboardingScreen::dotWidth(int page) const {
  const double t = dotsProgress();
  const double was = page == dotsFrom_ ? 1 : 0;
  const double now = page == current_ ? 1 : 0;
  return kDotSize * (1 + was + (now - was) * t);
}

bool OnboardingScreen::drawDots(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double t = dotsProgress();
  double total = 0;
  for (int i = 0; i < int(pages_.size()); ++i) total += dotWidth(i) + (i ? kDotGap : 0);
  // Three dots and two gaps take 48 pixels, so in an area 64 wide the row starts at 8.
  double x = (dots_.get_allocated_width() - total) / 2;
  for (int i = 0; i < int(pages_.size()); ++i) {
    const double was = i == dotsFrom_ ? 1 : 0;
    const double now = i == current_ ? 1 : 0;
    const ui::Color color = onboardingMix(ui::colors::grey, accent_, was + (now - was) * t);
    const double width = dotWidth(i);
    const double r = kDotSize / 2;
    cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.alpha() / 255.0);
    cr->begin_new_sub_path();
    // Two half circles joined by straight lines. At a width of 8 both share one centre and the
    // shape is a plain circle.
    cr->arc(x + r, r, r, M_PI / 2, 3 * M_PI / 2);
    cr->arc(x + width - r, r, r, -M_PI / 2, M_PI / 2);
    cr->close_path();
    cr->fill();
    x += width + kDotGap;
  }
  return true;
}

// Ends a running animation first, so that there is never more than one tick callback. current_
// must already be the new page.
void OnboardingScreen::startDotsAnimation(int from) {
  stopDotsAnimation();
  dotsFrom_ = from;
  // Unmapped or with animations off, the dots go straight to their final look.
  if (!dots_.get_mapped() || !onboardingAnimates(dots_)) {
    dotsT_ = 1;
    dots_.queue_draw();
    return;
  }
  dotsT_ = 0;
  // Marks the start time as not yet known; the first tick fills it in.
  dotsStart_ = -1;
  dotsTick_ = dots_.add_tick_callback(sigc::mem_fun(*this, &OnboardingScreen::onDotsTick));
}

void OnboardingScreen::stopDotsAnimation() {
  // An id of 0 means no callback is registered, so this may be called at any time.
  if (dotsTick_ == 0) return;
  dots_.remove_tick_callback(dotsTick_);
  dotsTick_ = 0;
}

bool OnboardingScreen::onDotsTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const std::int64_t now = clock->get_frame_time();
  // Time counts from the first frame and not from the click, so a late first frame skips nothing.
  // After 150,000 microseconds dotsT_ is 0.5.
  if (dotsStart_ < 0) dotsStart_ = now;
  dotsT_ = std::min(1.0, double(now - dotsStart_) / double(kOnboardingSlideMicroseconds));
  dots_.queue_draw();
  if (dotsT_ < 1) return true;
  // Returning false removes the callback, so the id is cleared here; otherwise stopDotsAnimation
  // would try to remove it a second time.
  dotsTick_ = 0;
  return false;
}

}  // namespace quorlen::app
