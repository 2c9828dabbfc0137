/*
 * Draws three usage cards (seats, storage, AI tokens) from a JSON map. setUsage() keeps a copy of
 * the map and calls build(), and a language switch calls build() again on that copy, so the cards
 * can be redrawn without new data. For each card build() reads two counts with readCount(), turns
 * them into ratio, colour and texts with figureOf(), and stores the result in figures_ in the same
 * order as the cards.
 */
#include "app/commerce/usage_cards.h"

#include <charconv>
#include <cmath>

#include <atkmm/object.h>
#include <gtkmm/image.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"

namespace quorlen::app {

using nlohmann::json;

namespace {

// One decimal with a point in any locale, as std::to_chars ignores the locale: 12.34 gives
// "12.3%". Should the conversion fail, "0.0%" stands in.
std::string usagePercentText(double percent) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed, 1);
  return (error == std::errc() ? std::string(buffer, end) : std::string("0.0")) + "%";
}

}  // namespace

// The ratio is capped at 1 but the amount is not: 120 of 100 gives "100.0%" beside "120 / 100". A
// limit of 0 skips the division and leaves the ratio at 0.
UsageCards::Figure UsageCards::figureOf(std::int64_t used, std::int64_t limit, const std::string& unlimitedText) {
  Figure figure;
  figure.unlimited = limit == -1;
  if (!figure.unlimited && limit > 0) figure.ratio = std::min(1.0, double(used) / double(limit));
  // A negative `used` would otherwise give the bar and the percentage a value below zero.
  if (figure.ratio < 0) figure.ratio = 0;
  // Both bounds are exclusive: 75 of 100 stays kCalm, 80 of 100 is kNear, 90 of 100 is still kNear
  // and 95 of 100 is kOver.
  if (!figure.unlimited && figure.ratio > 0.75) figure.color = figure.ratio > 0.9 ? kOver : kNear;
  figure.percent = figure.unlimited ? unlimitedText : usagePercentText(100 * figure.ratio);
  figure.amount = std::to_string(used) + (figure.unlimited ? " / ∞" : " / " + std::to_string(limit));
  return figure;
}

// A number held as a string, a boolean or null is not converted but gives `fallback`, as does a
// missing key.
std::int64_t UsageCards::readCount(const json& usage, const char* key, std::int64_t fallback) {
  if (!usage.is_object()) return fallback;
  auto it = usage.find(key);
  if (it == usage.end()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // The bound lies just below the largest 64-bit integer (about 9.22e18), so llround() cannot
    // overflow. 2.5 becomes 3 and -2.5 becomes -3.
    if (std::isfinite(value) && std::fabs(value) < 9e18) return std::llround(value);
  }
  return fallback;
}

UsageCards::UsageCards() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 20) {
  set_homogeneous(true);
  get_style_context()->add_class("usage-cards");
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations& texts) { build(texts); });
}

void UsageCards::setUsage(const json& usageLimits) {
  // Stored before build(), which reads usage_ and not the argument.
  usage_ = usageLimits;
  build(LocalizationScope::textsOf(*this));
}

void UsageCards::build(const AppLocalizations& texts) {
  ui::WidgetDisposal::takeOutChildren(*this);
  // Cleared before the early return, so that an empty map leaves neither cards nor figures from
  // the previous one.
  figures_.clear();
  const json& usageLimits = usage_;
  if (!usageLimits.is_object() || usageLimits.empty()) return;
  struct Row {
    std::string label;
    std::int64_t used;
    std::int64_t limit;
    const char* icon;
  };
  // The fallbacks differ on purpose: a missing count is 0, a missing limit is -1. With only
  // "seatsUsed": 5 the first card reads "5 / ∞".
  const Row rows[3] = {
      {texts.usageSeats(), readCount(usageLimits, "seatsUsed", 0), readCount(usageLimits, "maxSeats", -1),
       "system-users-symbolic"},
      {texts.usageStorage(), readCount(usageLimits, "storageUsedGB", 0), readCount(usageLimits, "maxStorageGB", -1),
       "weather-overcast-symbolic"},
      {texts.usageAiTokens(), readCount(usageLimits, "aiTokensUsed", 0), readCount(usageLimits, "maxAiTokens", -1),
       "starred-symbolic"},
  };
  for (const Row& row : rows) {
    Figure figure = figureOf(row.used, row.limit, texts.usageUnlimited());
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    card->get_style_context()->add_class("usage-card");
    ui::addWidgetCss(*card,
                     "* { background-color: @slate_panel; border-radius: 16px; padding: 16px; "
                     "box-shadow: 0 0 12px " +
                         figure.color.withOpacity(0.15).css() + "; }");
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(row.icon, Gtk::ICON_SIZE_MENU);
    ui::addWidgetCss(*icon, "* { color: " + figure.color.css() + "; background-color: " +
                                figure.color.withOpacity(0.15).css() + "; border-radius: 8px; padding: 6px; }");
    top->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*label, row.label);
    // Three cards share the width: long texts shorten rather than widen the page.
    ui::ShortenedText::ellipsize(*label);
    label->set_xalign(0);
    top->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    auto* percent = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*percent, figure.percent);
    ui::addWidgetCss(*percent, "* { color: " + ui::inkCss(figure.color) + "; font-weight: bold; }");
    top->pack_end(*percent, Gtk::PACK_SHRINK);
    card->pack_start(*top, Gtk::PACK_SHRINK);
    auto* amount = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*amount, figure.amount);
    amount->set_halign(Gtk::ALIGN_START);
    ui::ShortenedText::ellipsize(*amount);
    ui::addWidgetCss(*amount, "* { font-size: 22px; font-weight: bold; }");
    card->pack_start(*amount, Gtk::PACK_SHRINK);
    auto* bar = Gtk::make_managed<Gtk::LevelBar>();
    bar->set_min_value(0);
    bar->set_max_value(1);
    bar->set_value(figure.unlimited ? 0 : figure.ratio);
    // The bar has no text of its own, so assistive tools get the row's label.
    bar->get_accessible()->set_name(row.label);
    ui::addWidgetCss(*bar, "block.filled { background-color: " + figure.color.css() +
                               "; } block.empty { background-color: rgba(255,255,255,0.08); } * { min-height: 6px; }");
    card->pack_start(*bar, Gtk::PACK_SHRINK);
    pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
    // Moved only here, once the card's styles and texts have been taken from it.
    figures_.push_back(std::move(figure));
  }
  // GTK 3 widgets start hidden, so each rebuild has to show its new cards.
  show_all();
}

}  // namespace quorlen::app
