/*
 * Shows three text fields filled from a company's record and hands their values back through the
 * dialog handle. prefill() makes the first texts, and save() parses every field and closes the
 * handle only when all three are valid. Nothing is sent from here: the opener receives the limits
 * or, after a cancel, none.
 */
#include "app/console/company_limits_dialog.h"

#include <charconv>

#include <atkmm/object.h>

#include "app/core/l10n/app_localizations.h"
#include "platform/text/text_trim.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

using nlohmann::json;

namespace {

// Labels, keys, fields and error labels share one index: 0 seats, 1 storage, 2 tokens. save()
// fills Limits in that same order, so a change of order must be made in all of them.
constexpr const char* kLimitLabels[3] = {"Assentos Máximos (-1 para infinito)",
                                         "Armazenamento Máximo GB (-1 para infinito)",
                                         "Tokens IA Máximos (-1 para infinito)"};
constexpr const char* kLimitKeys[3] = {"maxSeats", "maxStorageGB", "maxAiTokens"};

}  // namespace

// Accepts an optional minus and digits, with blanks around them: " -1 " gives -1. An empty text,
// "+5", "-2" and a number too large for 64 bits give none.
std::optional<std::int64_t> CompanyLimitsDialog::parseLimit(const std::string& text) {
  const std::string trimmed = text::trimBlanks(text);
  if (trimmed.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // Parsing stops at the first foreign character without an error, so the end is compared as well;
  // otherwise "12.5" would pass as 12.
  if (error != std::errc() || end != trimmed.data() + trimmed.size() || value < -1) return std::nullopt;
  return value;
}

std::array<std::string, 3> CompanyLimitsDialog::prefill(const json& company) {
  // Static so that the reference below has a lasting object to bind to when the company has no
  // limits.
  static const json none = json::object();
  const json& limits = company.is_object() && company.contains("usageLimits") && company["usageLimits"].is_object()
                           ? company["usageLimits"]
                           : none;
  const std::string absent[3] = {"15", "", "100000"};
  std::array<std::string, 3> texts;
  for (int i = 0; i < 3; ++i) {
    auto it = limits.find(kLimitKeys[i]);
    // A null counts as absent. Other values are shown as sent, even one that save() will refuse,
    // such as 1.5.
    if (it == limits.end() || it->is_null())
      texts[i] = absent[i];
    else
      texts[i] = it->is_string() ? it->get<std::string>() : it->dump();
  }
  return texts;
}

std::string CompanyLimitsDialog::titleOf(const json& company) {
  std::string name = "Empresa Sem Nome";
  if (company.is_object() && company.contains("appName") && company["appName"].is_string())
    name = company["appName"].get<std::string>();
  return "Editar Limites - " + name;
}

CompanyLimitsDialog::CompanyLimitsDialog(const json& company, const AppLocalizations& texts,
                                         ui::DialogHandle<OperatorsService::Limits> handle)
    : ui::DialogBox(Gtk::ORIENTATION_VERTICAL, 8, 420), handle_(std::move(handle)) {
  get_style_context()->add_class("company-limits-dialog");
  property_margin() = 24;
  ui::PlainText::set(title_, titleOf(company));
  title_.set_halign(Gtk::ALIGN_START);
  title_.set_line_wrap(true);
  ui::addWidgetCss(title_, "* { font-weight: bold; font-size: 18px; }");
  pack_start(title_, Gtk::PACK_SHRINK);
  const std::array<std::string, 3> first = prefill(company);
  for (int i = 0; i < 3; ++i) {
    ui::PlainText::set(labels_[i], kLimitLabels[i]);
    labels_[i].set_halign(Gtk::ALIGN_START);
    labels_[i].set_mnemonic_widget(fields_[i]);
    fields_[i].set_text(first[i]);
    fields_[i].set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
    fields_[i].get_accessible()->set_name(kLimitLabels[i]);
    fields_[i].signal_activate().connect([this] { save(); });
    // Typing hides the error of this field alone; the others stay until the next save.
    fields_[i].signal_changed().connect([this, i] { errors_[i].hide(); });
    ui::PlainText::set(errors_[i], kInvalid);
    errors_[i].set_halign(Gtk::ALIGN_START);
    ui::addWidgetCss(errors_[i], "* { color: #FF5252; font-size: 12px; }");
    pack_start(labels_[i], Gtk::PACK_SHRINK);
    pack_start(fields_[i], Gtk::PACK_SHRINK);
    pack_start(errors_[i], Gtk::PACK_SHRINK);
  }
  cancel_.set_label(texts.opsLimitsCancel());
  cancel_.get_accessible()->set_name(texts.opsLimitsCancel());
  cancel_.signal_clicked().connect([this] { handle_.dismiss(); });
  save_.set_label(texts.opsLimitsSave());
  save_.get_accessible()->set_name(texts.opsLimitsSave());
  save_.get_style_context()->add_class("suggested-action");
  save_.signal_clicked().connect([this] { save(); });
  buttons_.set_halign(Gtk::ALIGN_END);
  buttons_.pack_start(cancel_, Gtk::PACK_SHRINK);
  buttons_.pack_start(save_, Gtk::PACK_SHRINK);
  buttons_.set_margin_top(8);
  pack_start(buttons_, Gtk::PACK_SHRINK);
  show_all();
  // show_all() has just revealed the error labels too, so they are hidden after it.
  for (Gtk::Label& error : errors_) error.hide();
}

// Reached from the save button and from Enter in any field.
void CompanyLimitsDialog::save() {
  std::optional<std::int64_t> values[3];
  bool valid = true;
  // Goes through all the fields without stopping at the first bad one, so "10", "" and "x" mark
  // the second and third together.
  for (int i = 0; i < 3; ++i) {
    values[i] = parseLimit(fields_[i].get_text().raw());
    errors_[i].set_visible(!values[i]);
    valid = valid && values[i];
  }
  // A handle that is already closed must not be closed again, for instance by a second Enter.
  if (!valid || !handle_.isOpen()) return;
  handle_.close(OperatorsService::Limits{*values[0], *values[1], *values[2]});
}

}  // namespace quorlen::app
