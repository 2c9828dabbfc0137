#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/core/models/ai_message_model.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// One message of a tutor conversation: the learner's on the right on the
// accent colour, the tutor's on the left on a faint background, never wider
// than a fraction of the window. The corner on the sender's side at the
// bottom stays square. A tutor answer may show its cited passages as chips.
class AiChatBubble : public Gtk::Box {
 public:
  using OpenSource = std::function<void(const AiSource&)>;
  // The widest share of the window, given the window's width.
  using WidthRule = std::function<double(int windowWidth)>;

  // `openSource` none: the passages are not shown.
  AiChatBubble(const AiMessageModel& message, ui::Color accent, WidthRule widthRule, OpenSource openSource = {},
               const std::string& sourcesHeading = "Fontes citadas:");

  // "<title> (mm:ss)", minutes padded to two digits or more.
  static std::string chipLabel(const AiSource& source);

  Gtk::Label& text() { return text_; }
  const std::vector<Gtk::Button*>& chips() const { return chips_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  WidthRule widthRule_;
  Gtk::Label text_;
  std::vector<Gtk::Button*> chips_;
};

}  // namespace quorlen::app
