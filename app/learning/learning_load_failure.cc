/*
 * Builds a centred column with the failure text above a retry button; a click only calls the given
 * function, and the panel changes nothing itself.
 */
#include "app/learning/learning_load_failure.h"

#include <utility>

#include <gtkmm/cssprovider.h>

#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

LearningLoadFailure::LearningLoadFailure(const std::string& message, const std::string& retryText,
                                         std::function<void()> retry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  set_vexpand(true);
  set_margin_start(24);
  set_margin_end(24);
  set_margin_top(32);
  ui::PlainText::set(message_, message);
  message_.set_line_wrap(true);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("* { color: #F44336; }");
  // Set on the label's own style context, so the * rule reddens the message and leaves the retry
  // button alone.
  message_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  pack_start(message_, Gtk::PACK_SHRINK);
  retry_.set_label(retryText);
  retry_.set_halign(Gtk::ALIGN_CENTER);
  retry_.signal_clicked().connect(std::move(retry));
  pack_start(retry_, Gtk::PACK_SHRINK);
}

}  // namespace quorlen::app
