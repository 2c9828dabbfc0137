/*
 * Turns a company's record into display texts and colours, then builds a card from them.
 * figuresOf() does all the reading of the record and touches no widgets, so the constructor works
 * from figures_ alone. Missing parts of the record become defaults instead of errors. The buttons
 * only call the actions the owner passed in; the card itself changes nothing.
 */
#include "app/console/company_usage_card.h"

#include <cmath>

#include <atkmm/object.h>
#include <glibmm/ustring.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/core/controls/wrapping_row.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {

using nlohmann::json;

namespace {

constexpr ui::Color kCompanySimulate{0xFF673AB7};

// Gives a nested object, or a shared empty one when it is missing or of another type, so callers
// can look up keys without further checks. The result refers into the record and must not outlive
// it.
const json& companyObject(const json& record, const char* key) {
  static const json empty = json::object();
  if (!record.is_object()) return empty;
  auto it = record.find(key);
  return it != record.end() && it->is_object() ? *it : empty;
}

// A value as the reply wrote it: texts as they are, numbers as sent.
std::optional<std::string> companyText(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  // Null counts as missing and lets the caller's default apply, while an empty text is a value and
  // stays empty. The number 12 becomes "12".
  if (it == object.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Builds one figure with its icon and name. The box is managed, so the caller has to add it to a
// container, which then owns it.
Gtk::Box* companyBadge(ui::Color color, const char* icon, const std::string& label, const std::string& value) {
  auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  ui::addWidgetCss(*badge, "* { background-color: #0F172A; border: 1px solid " + color.withOpacity(0.25).css() +
                               "; border-radius: 8px; padding: 6px 10px; }");
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  // Icon and figure keep to the top, level with the first line of a name that wraps.
  image->set_valign(Gtk::ALIGN_START);
  badge->pack_start(*image, Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*name, label + ": ");
  // On a phone the name takes two lines rather than push the figure out.
  name->set_line_wrap(true);
  name->set_xalign(0);
  name->get_style_context()->add_class("dim-label");
  badge->pack_start(*name, Gtk::PACK_SHRINK);
  auto* figure = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*figure, value);
  figure->set_valign(Gtk::ALIGN_START);
  ui::addWidgetCss(*figure, "* { color: " + color.css() + "; font-weight: bold; }");
  badge->pack_start(*figure, Gtk::PACK_SHRINK);
  return badge;
}

}  // namespace

// Works out every text and colour of the card. Any JSON value is accepted: one that is not an
// object gives a card made wholly of defaults.
CompanyUsageCard::Figures CompanyUsageCard::figuresOf(const json& company) {
  Figures f;
  const json& limits = companyObject(company, "usageLimits");
  const json& consumption = companyObject(company, "consumption");
  f.title = companyText(company, "appName").value_or("Empresa Sem Nome");

  auto model = companyText(company, "businessModel");
  // Glib::ustring upper-cases whole UTF-8 characters, where a byte-wise conversion would miss
  // accented letters.
  f.model = model ? Glib::ustring(*model).uppercase().raw() : "B2B";
  // Compares the text as sent, not the upper-cased one: "Social" is shown as SOCIAL but gets the
  // default colour and icon. A missing model equals neither name and ends there too.
  if (model == "social") {
    f.modelColor = ui::Color(0xFFFF0050);
    f.modelIcon = "network-workgroup-symbolic";
  } else if (model == "niche") {
    f.modelColor = ui::Color(0xFFFFD700);
    f.modelIcon = "emblem-shared-symbolic";
  } else {
    f.modelColor = kCompanySimulate;
    f.modelIcon = "go-home-symbolic";
  }

  auto id = companyText(company, "company_id");
  // An empty id counts as none. Without an id and a plan the line reads "ID: — | Plano: Padrão",
  // and the constructor disables two of the buttons.
  f.hasId = id && !id->empty();
  const std::string plan = companyText(companyObject(company, "subscription"), "planId").value_or("Padrão");
  f.idLine = "ID: " + (f.hasId ? *id : std::string("—")) + " | Plano: " + plan;

  f.watch = companyText(consumption, "watchMinutesMonth").value_or("0") + " min";
  std::string seats = companyText(limits, "maxSeats").value_or("15");
  // Only a numeric -1 means unlimited; the text "-1" is shown as it is. The type test comes first
  // because get<double>() throws on a text.
  if (limits.contains("maxSeats") && limits["maxSeats"].is_number() && limits["maxSeats"].get<double>() == -1)
    seats = "Ilimitado";
  // With 12 users, 8 of them active, and 50 seats this reads "12 (8 ativos) / 50".
  f.learners = companyText(consumption, "currentUsers").value_or("0") + " (" +
               companyText(consumption, "activeLearners30d").value_or("0") + " ativos) / " + seats;

  // The consumption's count goes before the one kept with the limits, and 0 is used when both are
  // missing.
  const std::string used =
      companyText(consumption, "aiTokensUsed").value_or(companyText(limits, "aiTokensUsed").value_or("0"));
  const std::string max = companyText(limits, "maxAiTokens").value_or("100000");
  // The percentage is taken from the reply and not worked out from used and max, so it stays 0
  // when absent, however many tokens were used.
  double percent = 0;
  if (consumption.contains("aiTokensPercent") && consumption["aiTokensPercent"].is_number())
    percent = consumption["aiTokensPercent"].get<double>();
  f.tokens = used + " / " + max + " (" + std::to_string(std::llround(percent)) + "%)";
  // The colour follows the unrounded percentage: 89.6 is printed as 90% but is still orange, as
  // red starts at a true 90. Orange starts at 70.
  f.tokensColor = percent >= 90 ? ui::Color(0xFFFF5252) : percent >= 70 ? ui::Color(0xFFFFAB40) : ui::Color(0xFF00E5FF);
  return f;
}

// Builds the whole card once. There is no update path here, so new figures need a new card. The
// labels and boxes are managed by their containers, while the three buttons are members.
CompanyUsageCard::CompanyUsageCard(const json& company, Actions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), figures_(figuresOf(company)) {
  get_style_context()->add_class("company-usage-card");
  property_margin() = 8;
  ui::addWidgetCss(*this, "* { background-color: #1E293B; border-radius: 16px; padding: 16px; }");
  // Dark in either scheme: its texts too.
  get_style_context()->add_class("on-dark");

  auto* identity = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(figures_.modelIcon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->set_size_request(44, 44);
  ui::addWidgetCss(*icon, "* { color: " + figures_.modelColor.css() + "; background-color: " +
                              figures_.modelColor.withOpacity(0.15).css() + "; border: 1px solid " +
                              figures_.modelColor.withOpacity(0.3).css() + "; border-radius: 12px; }");
  identity->pack_start(*icon, Gtk::PACK_SHRINK);

  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*title, figures_.title);
  ui::ShortenedText::ellipsize(*title);
  // Cut short in a narrow window: the whole name on hover.
  title->set_tooltip_text(figures_.title);
  ui::addWidgetCss(*title, "* { color: white; font-weight: bold; font-size: 16px; }");
  titleLine->pack_start(*title, Gtk::PACK_SHRINK);
  auto* chip = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*chip, figures_.model);
  // The colour given here must match the card background set above, since the chip's text is
  // adjusted to be readable on it.
  ui::addWidgetCss(*chip, "* { color: " + figures_.modelColor.readableAgainst(ui::Color(0xFF1E293B)).css() +
                              "; background-color: " + figures_.modelColor.withOpacity(0.15).css() +
                              "; border-radius: 6px; padding: 2px 6px; font-size: 10px; font-weight: bold; }");
  titleLine->pack_start(*chip, Gtk::PACK_SHRINK);
  names->pack_start(*titleLine, Gtk::PACK_SHRINK);
  auto* idLine = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*idLine, figures_.idLine);
  idLine->set_halign(Gtk::ALIGN_START);
  ui::ShortenedText::ellipsize(*idLine);
  // This line is cut short as well, so the tooltip carries the whole id and plan.
  idLine->set_tooltip_text(figures_.idLine);
  idLine->get_style_context()->add_class("dim-label");
  names->pack_start(*idLine, Gtk::PACK_SHRINK);
  identity->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  identity->set_hexpand(true);

  edit_.set_image_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON);
  edit_.set_tooltip_text("Editar Limites da Empresa");
  edit_.get_accessible()->set_name("Editar Limites da Empresa");
  audit_.set_label("Auditoria");
  audit_.get_accessible()->set_name("Auditoria");
  simulate_.set_label("Simular");
  simulate_.get_accessible()->set_name("Simular");
  ui::addWidgetCss(simulate_, "* { background: " + kCompanySimulate.css() + "; color: white; }");
  for (Gtk::Button* button : {&edit_, &audit_})
    ui::addWidgetCss(*button, "* { background: #0F172A; border: 1px solid rgba(255,255,255,0.1); }");
  // Without an id there is no limits address and no trail of this company.
  edit_.set_sensitive(figures_.hasId);
  audit_.set_sensitive(figures_.hasId);
  // An action that was not given leaves its button without a handler; the button stays visible and
  // its sensitivity does not change.
  if (actions.editLimits) edit_.signal_clicked().connect(actions.editLimits);
  if (actions.openAudit) audit_.signal_clicked().connect(actions.openAudit);
  // This button stays enabled without an id, because acting as the company takes its key and not
  // its id. CompaniesUsageTab::simulate() answers a missing key with a notice.
  if (actions.simulate) simulate_.signal_clicked().connect(actions.simulate);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->set_valign(Gtk::ALIGN_CENTER);
  buttons->set_hexpand(true);
  for (Gtk::Button* button : {&edit_, &audit_, &simulate_}) {
    button->set_valign(Gtk::ALIGN_CENTER);
    buttons->pack_start(*button, Gtk::PACK_SHRINK);
  }
  // The name keeps the width to be read: on a phone the actions go below it.
  pack_start(*makeWrappingRow(*identity, *buttons, 12), Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* badges = Gtk::make_managed<Gtk::FlowBox>();
  // The badges are for reading, so a click must not select them. The flow box moves them to
  // further rows when the card is narrow.
  badges->set_selection_mode(Gtk::SELECTION_NONE);
  badges->set_column_spacing(8);
  badges->set_row_spacing(8);
  badges->add(
      *companyBadge(ui::Color(0xFF00E676), "media-playback-start-symbolic", "Tempo Assistido (Mês)", figures_.watch));
  badges->add(*companyBadge(ui::Color(0xFFFFB300), "system-users-symbolic", "Alunos / Assentos", figures_.learners));
  badges->add(*companyBadge(figures_.tokensColor, "starred-symbolic", "Tokens de IA Consumidos", figures_.tokens));
  pack_start(*badges, Gtk::PACK_SHRINK);
  show_all();
}

}  // namespace quorlen::app
