/*
 * Presents queued messages one by one in a revealer. A message goes from the queue to current_,
 * fills the label or a custom widget, and starts a timer whose expiry hides it and presents the
 * next. Hiding by hand takes the same path, so presentNext() is the one place that either opens
 * the bar or collapses it.
 */
#include "platform/ui/messenger/messenger.h"

#include <gtkmm/stylecontext.h>

#include "platform/async/error_hook.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::ui {
namespace {
constexpr const char* kMessengerKey = "quorlen-messenger";
}

Messenger::Messenger(async::Clock& clock)
    : clock_(clock), row_(Gtk::ORIENTATION_HORIZONTAL, 12), self_(*this, kMessengerKey, this) {
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_END);
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  set_transition_duration(150);
  set_reveal_child(false);

  bar_.get_style_context()->add_class("snackbar");
  bar_.set_size_request(344, -1);
  colour_ = Gtk::CssProvider::create();
  // Above the app theme, for this bar only.
  bar_.get_style_context()->add_provider(colour_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  label_.set_xalign(0.0f);
  label_.set_line_wrap(true);
  label_.set_max_width_chars(60);
  label_.set_selectable(false);
  row_.pack_start(label_, true, true);
  bar_.add(row_);
  add(bar_);
  bar_.show_all();
  // Shown but collapsed; the revealer keeps it out of the way.
  show();
}

// The timer's callback captures this.
Messenger::~Messenger() { timer_.cancel(); }

void Messenger::showSnackBar(SnackBar bar) {
  // Zero or negative durations become 4000 ms, so a bar cannot be queued that has no time on
  // screen.
  if (bar.duration.count() <= 0) bar.duration = SnackBar::kDefaultDuration;
  queue_.push_back(std::move(bar));
  if (!current_) presentNext();
}

void Messenger::hideCurrentSnackBar() {
  timer_.cancel();
  current_.reset();
  presentNext();
}

void Messenger::clearSnackBars() {
  // Emptied first, so that hiding the current bar finds nothing to present and collapses the
  // revealer.
  queue_.clear();
  hideCurrentSnackBar();
}

void Messenger::presentNext() {
  if (queue_.empty()) {
    set_reveal_child(false);
    return;
  }
  current_ = std::move(queue_.front());
  queue_.pop_front();

  // The previous custom widget is dropped here and not on hiding, so it stays in place while the
  // bar slides away.
  if (custom_) {
    row_.remove(*custom_);
    custom_.reset();
  }
  // Filled even when custom content follows: currentText() reads it, and it is what shows if the
  // content callback throws or returns null.
  PlainText::set(label_, current_->text);
  if (current_->content) {
    try {
      custom_ = current_->content();
    } catch (...) {
      async::reportUnhandled(std::current_exception(), "snack bar content");
    }
  }
  if (custom_) {
    label_.hide();
    custom_->show_all();
    row_.pack_start(*custom_, true, true);
  } else {
    label_.show();
  }

  std::string css;
  if (current_->background) {
    const Color bg = *current_->background;
    css = ".snackbar { background-color: " + bg.css() + "; color: " + bg.readableOn().css() + "; }";
  }
  // Without a background the text is empty, and loading it drops the colours of the bar before.
  colour_->load_from_data(css);

  set_reveal_child(true);
  timer_ = async::Timer::once(clock_, current_->duration, [this] { hideCurrentSnackBar(); });
}

std::string Messenger::currentText() const { return current_ ? std::string(label_.get_text()) : std::string(); }

std::optional<Color> Messenger::currentBackground() const { return current_ ? current_->background : std::nullopt; }

// The cast relies on this key being used for Messenger pointers alone.
Messenger* Messenger::of(const Gtk::Widget& widget) {
  return static_cast<Messenger*>(WidgetTree::find(widget, kMessengerKey));
}

std::unique_ptr<WidgetTree::Attachment> Messenger::reachableFrom(Gtk::Widget& owner) {
  return std::make_unique<WidgetTree::Attachment>(owner, kMessengerKey, this);
}

}  // namespace quorlen::ui
