#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include "platform/async/clock.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::ui {

// Shows snack bars one at a time at the bottom of its root; later ones wait
// in order. Each hides after its duration on the injected clock.
class Messenger : public Gtk::Revealer {
 public:
  explicit Messenger(async::Clock& clock = async::Clock::system());
  ~Messenger() override;

  void showSnackBar(SnackBar bar);
  // Hides the current bar; the next queued one appears.
  void hideCurrentSnackBar();
  // Hides the current bar and drops the queue.
  void clearSnackBars();

  bool isShowing() const { return current_.has_value(); }
  size_t queueLength() const { return queue_.size(); }
  // Of the bar on screen (empty / nullopt when none).
  std::string currentText() const;
  std::optional<Color> currentBackground() const;
  const Gtk::Label& label() const { return label_; }

  static Messenger* of(const Gtk::Widget& widget);
  // Lets look-ups from below `owner` find this messenger.
  std::unique_ptr<WidgetTree::Attachment> reachableFrom(Gtk::Widget& owner);

 private:
  void presentNext();

  async::Clock& clock_;
  std::deque<SnackBar> queue_;
  std::optional<SnackBar> current_;
  async::Timer timer_;
  Gtk::EventBox bar_;
  Gtk::Box row_;
  Gtk::Label label_;
  std::unique_ptr<Gtk::Widget> custom_;
  Glib::RefPtr<Gtk::CssProvider> colour_;
  WidgetTree::Attachment self_;
};

}  // namespace quorlen::ui
