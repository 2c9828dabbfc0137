/*
 * Builds a flat button from an icon above a short text, and decides from the tenant and the video
 * whether the page should offer it. The two parts are independent: the button starts out hidden,
 * and whoever owns it applies the answer of offeredFor().
 */
#include "app/feed/media_button.h"

#include <gtkmm/cssprovider.h>

namespace quorlen::app {

MediaButton::MediaButton() : box_(Gtk::ORIENTATION_VERTICAL, 2), text_("Mídia") {
  icon_.set_from_icon_name("preferences-desktop-locale-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("* { color: #18FFFF; font-size: 9pt; }");
  // A provider added to a style context does not reach the widget's children, so the icon and the
  // text each get it.
  text_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  icon_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  box_.pack_start(icon_, Gtk::PACK_SHRINK);
  box_.pack_start(text_, Gtk::PACK_SHRINK);
  add(box_);
  set_relief(Gtk::RELIEF_NONE);
  get_accessible()->set_name("Configurações de mídia");
  get_accessible()->set_description("Alterar idioma do áudio e legendas de acessibilidade");
  show_all_children();
  // Shown only where the page offers it, whatever show_all() does above.
  set_no_show_all(true);
}

// An empty URL counts as no URL: a b2b video without translations whose two URLs are "" gets no
// button.
bool MediaButton::offeredFor(const AppConfig& config, const VideoModel& video) {
  if (config.businessModel() != AppBusinessModel::b2b) return false;
  // Runs at every redraw of the page: no copies.
  const auto given = [](const std::optional<std::string>& url) { return url && !url->empty(); };
  return !video.translations().empty() || given(video.descriptiveSubtitlesUrl()) || given(video.audioDescriptionUrl());
}

}  // namespace quorlen::app
