/*
 * Lays out a growing multi-line field beside a send button and reports clicks through a callback
 * given at construction. The owner reads the field with text() and empties it with clear(); a
 * click does neither by itself. One CSS provider is attached to the button at construction, and
 * update() rewrites its rules for the accent it is given.
 */
#include "app/learning/ai_chat_composer.h"

#include <utility>

#include <atkmm/object.h>
#include <gtkmm/image.h>

namespace quorlen::app {

AiChatComposer::AiChatComposer(const char* hint, int maxHeight, std::function<void()> send)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  input_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on to the next control instead of being typed into the question.
  input_.set_accepts_tab(false);
  setTexts(hint, "Enviar");
  input_.set_top_margin(8);
  input_.set_bottom_margin(8);
  input_.set_left_margin(10);
  input_.set_right_margin(10);
  // A wrapped text view asks for the width it was last laid out at; an
  // external sideways policy lets it narrow with the window again.
  scroll_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  scroll_.set_propagate_natural_height(true);
  scroll_.set_max_content_height(maxHeight);
  scroll_.set_min_content_height(36);
  scroll_.set_shadow_type(Gtk::SHADOW_IN);
  scroll_.add(input_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);

  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  send_.set_image(*icon);
  send_.set_always_show_image(true);
  // Held at the bottom edge, so the button keeps its height while the field beside it grows.
  send_.set_valign(Gtk::ALIGN_END);
  send_.signal_clicked().connect(std::move(send));
  sendStyle_ = Gtk::CssProvider::create();
  send_.get_style_context()->add_provider(sendStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  pack_start(send_, Gtk::PACK_SHRINK);

  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(8);
  set_margin_bottom(12);
}

std::string AiChatComposer::text() const { return input_.get_buffer()->get_text(); }

void AiChatComposer::clear() { input_.get_buffer()->set_text(""); }

void AiChatComposer::setTexts(const std::string& hint, const std::string& sendName) {
  input_.get_accessible()->set_name(hint);
  input_.set_tooltip_text(hint);
  send_.set_tooltip_text(sendName);
  send_.get_accessible()->set_name(sendName);
}

void AiChatComposer::update(const ui::Color& accent, bool answering) {
  send_.set_sensitive(!answering);
  // Loading replaces the provider's earlier rules, so repeated updates do not pile up. The theme's
  // background image has to go, as it would cover the colour.
  sendStyle_->load_from_data("button { background-image: none; background-color: " + accent.css() +
                             "; color: white; border-radius: 20px; }");
}

}  // namespace quorlen::app
