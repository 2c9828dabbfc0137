/*
 * Shows the AI badge and the tag chip for the video last given to setVideo(). The constructor
 * builds the widgets once behind a closed revealer, and on_map() opens it. The badge texts follow
 * the language: applyLanguage() runs at construction, at each hierarchy change and when the
 * surrounding scope reports a change.
 */
#include "app/feed/player_left_block.h"

#include <gtkmm/cssprovider.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

void styleLeftBlock(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* {" + css + "}");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

PlayerLeftBlock::PlayerLeftBlock() : column_(Gtk::ORIENTATION_VERTICAL, 8), badgeRow_(Gtk::ORIENTATION_HORIZONTAL, 4) {
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  set_transition_duration(kEntranceMs);
  set_reveal_child(false);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_END);
  set_margin_start(15);
  set_margin_bottom(110);

  sparkle_.set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_MENU);
  sparkle_.set_pixel_size(12);
  styleLeftBlock(sparkle_, "color: #CE93D8;");
  styleLeftBlock(badgeText_, "color: white; font-size: 8pt; font-weight: bold;");
  badgeRow_.pack_start(sparkle_, Gtk::PACK_SHRINK);
  badgeRow_.pack_start(badgeText_, Gtk::PACK_SHRINK);
  badgeRow_.set_border_width(4);
  badge_.add(badgeRow_);
  badge_.set_halign(Gtk::ALIGN_START);
  badge_.set_visible_window(true);
  styleLeftBlock(badge_, "background-color: rgba(74,20,140,0.6); border: 1px solid #AB47BC; border-radius: 6px;");

  tags_.set_halign(Gtk::ALIGN_START);
  tags_.set_line_wrap(true);
  tags_.set_max_width_chars(30);
  tags_.set_xalign(0);
  styleLeftBlock(tags_,
                 "background-color: rgba(49,27,146,0.85); color: white; font-weight: bold; border-radius: 12px; "
                 "padding: 4px 10px;");

  column_.pack_start(badge_, Gtk::PACK_SHRINK);
  column_.pack_start(tags_, Gtk::PACK_SHRINK);
  add(column_);
  column_.show_all();
  // Done after show_all(), which would otherwise reveal the badge. no_show_all then keeps a
  // parent's later show_all() from doing the same, so the badge waits for setVideo().
  badge_.set_no_show_all(true);
  badge_.hide();
  applyLanguage();
}

PlayerLeftBlock::~PlayerLeftBlock() = default;

std::string PlayerLeftBlock::tagLine(const std::vector<std::string>& tags) {
  if (tags.empty()) return "#tamsy #vid";
  std::string line;
  for (const std::string& tag : tags) line += (line.empty() ? "#" : " #") + tag;
  return line;
}

void PlayerLeftBlock::setVideo(const VideoModel& video) {
  badge_.set_visible(video.isAiGenerated());
  // shownTags_ starts empty, so without tagsSet_ a first video with no tags would look unchanged
  // and the chip would stay blank. The badge is set before this return because two videos may
  // share their tags and still differ in being AI-generated.
  if (tagsSet_ && shownTags_ == video.tags()) return;
  tagsSet_ = true;
  shownTags_ = video.tags();
  ui::PlainText::set(tags_, tagLine(shownTags_));
  tags_.get_accessible()->set_name(tags_.get_text());
}

void PlayerLeftBlock::on_map() {
  Gtk::Revealer::on_map();
  // Mapped first: the entrance plays (animations on) instead of jumping.
  if (!get_reveal_child()) set_reveal_child(true);
}

void PlayerLeftBlock::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Revealer::on_hierarchy_changed(previousToplevel);
  // The former scope is let go first: the block may now sit under another one, or under none, and
  // a listener left behind would keep reacting to the old scope.
  language_.disconnect();
  if (LocalizationScope* scope = LocalizationScope::of(*this)) {
    language_ = scope->addListener([this] { applyLanguage(); });
  }
  applyLanguage();
}

void PlayerLeftBlock::applyLanguage() {
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  const std::string text = l10n ? l10n->aiGeneratedContent() : "Conteúdo IA";
  const std::string tooltip = l10n ? l10n->aiGeneratedTooltip() : "Conteúdo gerado com assistência de IA (EU AI Act)";
  // Both texts must match to skip the update, since the tooltip can differ between languages while
  // the label is the same. Without localizations the Portuguese fallbacks are compared and shown.
  if (badgeText_.get_text() == text && badge_.get_tooltip_text() == tooltip) return;
  badgeText_.set_text(text);
  badge_.set_tooltip_text(tooltip);
  badge_.get_accessible()->set_name(text);
  badge_.get_accessible()->set_description(tooltip);
}

}  // namespace quorlen::app
