/*
 * Builds the page where a company's app name, logos, accent colour and tags are edited next to a
 * phone-shaped preview. The constructor copies the current configuration into the selected values
 * and fills the controls from them. After that, each control's handler updates those values and
 * redraws what depends on them: a colour change repaints the tinted widgets and then the preview,
 * while a name or tag change redraws the preview alone. An uploaded logo changes only the tab's
 * own copy of its address until the save. The save takes copies of everything and runs apart from
 * the tab.
 */
#include "app/console/branding_settings_tab.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtkmm/cssprovider.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/spinner.h>

#include "app/console/branding_colors.h"
#include "app/console/color_wheel_picker.h"
#include "app/console/management_provider.h"
#include "app/console/management_screen.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/async/offload.h"
#include "platform/services/file_chooser.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using BrandingJson = nlohmann::json;

// A widget that may go away while a save runs.
class BrandingWeakWidget {
 public:
  // GLib records the address of this reference, so the object must stay where it was initialised.
  // That is why it cannot be copied and is handed around through a shared pointer.
  explicit BrandingWeakWidget(Gtk::Widget& widget) { g_weak_ref_init(&ref_, widget.gobj()); }
  ~BrandingWeakWidget() { g_weak_ref_clear(&ref_); }
  BrandingWeakWidget(const BrandingWeakWidget&) = delete;
  BrandingWeakWidget& operator=(const BrandingWeakWidget&) = delete;

  // Calls `use` with the widget while it lives.
  template <typename F>
  void with(F use) {
    // This takes a strong reference, or gives null once the widget is gone. The widget therefore
    // cannot be finalised while `use` runs, and the reference is given back afterwards.
    gpointer object = g_weak_ref_get(&ref_);
    if (!object) return;
    Gtk::Widget* widget = Glib::wrap(GTK_WIDGET(object));
    if (widget) use(*widget);
    g_object_unref(object);
  }

 private:
  GWeakRef ref_;
};

// For styles set once on a widget: each call adds another provider. A style that changes with the
// colour goes through tint(), which reuses its provider. CSS that fails to parse is dropped before
// anything is added to the widget.
void brandingCss(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error&) {
    return;
  }
  // One provider per widget: the tint reaches this widget only.
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The label is managed, so the box owns it and the returned pointer is good only as long as the
// label lives.
Gtk::Label* brandingLabel(Gtk::Box& box, const std::string& text, bool bold = false) {
  auto label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (bold) {
    Pango::AttrList attributes;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(weight);
    label->set_attributes(attributes);
  }
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return label;
}

// The console page above the tab, whose messenger outlives the tab during a save.
Gtk::Widget& brandingMessageHost(Gtk::Widget& tab) {
  // The walk starts at the parent and stops at the first console page. A tab placed outside one
  // becomes its own host.
  for (Gtk::Widget* up = tab.get_parent(); up; up = up->get_parent()) {
    if (dynamic_cast<ManagementScreen*>(up)) return *up;
  }
  return tab;
}

// Takes its arguments by value and knows nothing of the tab, because it goes on after the tab is
// gone. The shared provider keeps the save's target alive across the wait, and the weak host
// decides at the end whether anyone is left to tell.
async::Task<void> runBrandingSave(std::shared_ptr<ManagementProvider> provider,
                                  std::shared_ptr<BrandingWeakWidget> host, std::string appName, std::string color,
                                  std::vector<std::string> tags, std::optional<std::string> light,
                                  std::optional<std::string> dark) {
  const bool saved = co_await provider->updateCompanyBranding(std::move(appName), std::move(color), std::move(tags),
                                                              std::move(light), std::move(dark));
  std::optional<std::string> failure = provider->error();
  host->with([&](Gtk::Widget& page) {
    // The page may still exist without being shown; then the result is dropped silently.
    if (!ui::WidgetLifetime::pageShown(page)) return;
    if (saved) {
      ui::SnackBar::show(page, "Branding atualizado com sucesso!", ui::colors::green);
    } else {
      // The provider's own message comes first; the general text stands in when it left none.
      ui::SnackBar::show(page, failure.value_or("Erro ao salvar alterações de branding"), ui::colors::red);
    }
  });
}

}  // namespace

// The order matters: the constructor adds one swatch for each entry, and showColor() pairs
// swatches with codes by index.
const std::vector<std::string>& BrandingSettingsTab::suggestedColors() {
  static const std::vector<std::string> colors = {"#6A1B9A", "#1E88E5", "#00B0FF", "#00BFA5",
                                                  "#00C853", "#FFAB00", "#FF6D00", "#D50000"};
  return colors;
}

// Each text is at once the chip's label and the value stored in the selected tags, so changing one
// here unmarks it for companies that already saved the old text.
const std::vector<std::string>& BrandingSettingsTab::availableTags() {
  static const std::vector<std::string> tags = {"Segurança", "Compliance", "Treinamento", "Desenvolvimento",
                                                "Suporte",   "Manutenção", "RH",          "TI",
                                                "Vendas",    "Finanças",   "Integração",  "Produtividade"};
  return tags;
}

// Only the part after the last dot counts, in any case: "logo.final.SVG" gives image/svg+xml. A
// name without a dot is compared whole, and whatever is not recognised is sent as PNG.
std::string BrandingSettingsTab::contentTypeOf(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  std::string extension = dot == std::string::npos ? fileName : fileName.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  if (extension == "svg") return "image/svg+xml";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  return "image/png";
}

BrandingSettingsTab::BrandingSettingsTab() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("page");
  set_name("branding-settings-tab");
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  // Only an empty colour is replaced here. A configured text that is no colour code is kept as it
  // stands, and drawnHex() covers for it when painting.
  selectedHex_ = config.primaryColor().empty() ? BrandingColors::kFallback : config.primaryColor();
  // The 280 serves a colour that does not parse; it lies close to the fallback's own hue of about
  // 277.
  selectedHue_ = BrandingColors::hueOf(selectedHex_).value_or(280);
  // May hold tags that have no chip below. The chips add and remove only their own text, so such
  // tags stay in the list and are saved again.
  selectedTags_ = config.allowedTags();
  logoLight_ = config.logoLight();
  logoDark_ = config.logoDark();

  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  layout_.set_border_width(24);
  scroller_.add(layout_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  brandingLabel(form_, "Identidade Visual da Empresa", true);
  brandingLabel(form_, "Personalize como os colaboradores veem o Quorlen.")
      ->get_style_context()
      ->add_class("dim-label");

  Gtk::Label* nameTitle = brandingLabel(form_, "Nome de Exibição do Aplicativo", true);
  // The limit also cuts a longer configured name when it is put into the field.
  name_.set_max_length(24);
  name_.set_placeholder_text("ex: Dorvel Sistemas");
  // Set before the handler is connected, so the preview is not drawn while the page is half built;
  // the counter is therefore filled by hand further down.
  name_.set_text(config.appName());
  name_.get_accessible()->set_name("Nome de Exibição do Aplicativo");
  nameTitle->set_mnemonic_widget(name_);
  // Only the preview follows the typing: the field keeps its focus and caret.
  name_.signal_changed().connect([this] {
    // The size of a Glib string is in characters, not bytes: "Integração" counts as 10.
    nameCounter_.set_text(std::to_string(name_.get_text().size()) + "/24");
    showPreview();
  });
  form_.pack_start(name_, Gtk::PACK_SHRINK);
  nameCounter_.set_text(std::to_string(name_.get_text().size()) + "/24");
  nameCounter_.set_xalign(1);
  nameCounter_.get_style_context()->add_class("dim-label");
  form_.pack_start(nameCounter_, Gtk::PACK_SHRINK);
  nameError_.set_xalign(0);
  // Keeps the later show_all_children() from revealing the error; save() shows and hides it.
  nameError_.set_no_show_all(true);
  brandingCss(nameError_, "label { color: " + ui::colors::red.css() + "; }");
  form_.pack_start(nameError_, Gtk::PACK_SHRINK);

  brandingLabel(form_, "Logótipos Corporativos", true);
  auto slots = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  slots->set_homogeneous(true);
  for (bool light : {true, false}) {
    Gtk::Button& slot = light ? lightSlot_ : darkSlot_;
    slot.set_size_request(-1, 90);
    slot.get_accessible()->set_name(light ? "Modo Claro" : "Modo Escuro");
    slot.signal_clicked().connect([this, light] {
      // A click is ignored while this slot is busy. The two slots have separate flags, so both
      // logos can be under way at once.
      if (!uploading(light)) tasks_.spawn(pickAndUploadLogo(light));
    });
    slots->pack_start(slot, Gtk::PACK_EXPAND_WIDGET);
  }
  form_.pack_start(*slots, Gtk::PACK_SHRINK);

  brandingLabel(form_, "Cor de Destaque (Tema do App)", true);
  auto colorRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  // Turning the wheel leads to updateColorFromHue(), which also writes the new code into the field
  // below.
  wheel_ = Gtk::make_managed<ColorWheelPicker>([this](double hue) { updateColorFromHue(hue); }, selectedHue_);
  colorRow->pack_start(*wheel_, Gtk::PACK_SHRINK);
  auto colorColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  Gtk::Label* hexTitle = brandingLabel(*colorColumn, "Código Hexadecimal", true);
  auto hexRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  // The field holds the "#" itself; beside it a dot in the chosen colour.
  hexPrefix_.set_text("●");
  hexRow->pack_start(hexPrefix_, Gtk::PACK_SHRINK);
  // As with the name, the text is set before the handler exists, so opening the page does not
  // count as an edit.
  hex_.set_text(selectedHex_);
  hex_.get_accessible()->set_name("Código Hexadecimal");
  hexTitle->set_mnemonic_widget(hex_);
  hex_.signal_changed().connect([this] {
    const std::string typed = hex_.get_text();
    // The "#" may be left out: "1E88E5" is read as "#1E88E5". The field's own text is not
    // corrected, which would move the caret under the user's typing.
    updateColorFromHex(typed.starts_with("#") ? typed : "#" + typed);
  });
  hexRow->pack_start(hex_, Gtk::PACK_EXPAND_WIDGET);
  colorColumn->pack_start(*hexRow, Gtk::PACK_SHRINK);
  contrast_.set_text("⚠ Aviso: Cor muito escura. Pode prejudicar a leitura.");
  contrast_.set_line_wrap(true);
  contrast_.set_xalign(0);
  // showColor() alone decides whether the warning is visible.
  contrast_.set_no_show_all(true);
  brandingCss(contrast_, "label { color: #FFB300; }");
  colorColumn->pack_start(contrast_, Gtk::PACK_SHRINK);
  brandingLabel(*colorColumn, "Sugestões da Plataforma", true);
  auto swatchRow = Gtk::make_managed<Gtk::FlowBox>();
  swatchRow->set_selection_mode(Gtk::SELECTION_NONE);
  for (const std::string& code : suggestedColors()) {
    auto swatch = Gtk::make_managed<Gtk::Button>();
    swatch->set_size_request(28, 28);
    // Round at its own size, not stretched to the flow box's column.
    swatch->set_halign(Gtk::ALIGN_START);
    swatch->set_valign(Gtk::ALIGN_CENTER);
    swatch->get_accessible()->set_name(code);
    swatch->set_tooltip_text(code);
    // The chosen one wears a white ring and a glow in its own colour.
    brandingCss(*swatch, "button { background: " + code +
                             "; border-radius: 14px; min-width: 28px; min-height: 28px; padding: 0; "
                             "border: 2px solid transparent; background-image: none; border-image: none; } "
                             "button.selected-swatch { border-color: #FFFFFF; box-shadow: 0 0 8px 2px " +
                             ui::Color::fromHex(code).value_or(ui::colors::purple).withOpacity(0.6).css() + "; }");
    // The field keeps its text: only the colour changes.
    swatch->signal_clicked().connect([this, code] { updateColorFromHex(code); });
    swatchRow->add(*swatch);
    // Must stay in step with suggestedColors(), one swatch for each code.
    swatches_.push_back(swatch);
  }
  colorColumn->pack_start(*swatchRow, Gtk::PACK_SHRINK);
  colorRow->pack_start(*colorColumn, Gtk::PACK_EXPAND_WIDGET);
  form_.pack_start(*colorRow, Gtk::PACK_SHRINK);

  brandingLabel(form_, "Categorias (Tags) Permitidas", true);
  brandingLabel(form_, "Selecione as tags que estarão ativas para categorizar os vídeos da sua empresa.")
      ->get_style_context()
      ->add_class("dim-label");
  auto chipBox = Gtk::make_managed<Gtk::FlowBox>();
  chipBox->set_selection_mode(Gtk::SELECTION_NONE);
  for (const std::string& tag : availableTags()) {
    auto chip = Gtk::make_managed<Gtk::ToggleButton>(tag);
    chip->get_accessible()->set_name(tag);
    chip->get_style_context()->add_class("branding-chip");
    // A selected chip shows a check mark before its label.
    auto check = Gtk::make_managed<Gtk::Image>("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
    // Without this, show_all_children() would put a check mark on unselected chips too.
    check->set_no_show_all(true);
    chip->set_image(*check);
    chip->set_always_show_image(true);
    // Restored before the toggle handler is connected, so the stored list is not touched; the
    // check mark is set by hand for the same reason.
    chip->set_active(std::find(selectedTags_.begin(), selectedTags_.end(), tag) != selectedTags_.end());
    check->set_visible(chip->get_active());
    chip->signal_toggled().connect([this, chip, check, tag] {
      // Looked up at each toggle because the list shifts as tags come and go. Testing the result
      // as well as the button keeps a tag from being added twice or erased when absent. New tags
      // go to the end, so the list keeps the order of selection, from which the preview takes its
      // first two.
      auto found = std::find(selectedTags_.begin(), selectedTags_.end(), tag);
      if (chip->get_active() && found == selectedTags_.end()) selectedTags_.push_back(tag);
      if (!chip->get_active() && found != selectedTags_.end()) selectedTags_.erase(found);
      check->set_visible(chip->get_active());
      showPreview();
    });
    chipChecks_.push_back(check);
    chipBox->add(*chip);
    chips_.push_back(chip);
  }
  form_.pack_start(*chipBox, Gtk::PACK_SHRINK);

  save_.set_label("Aplicar & Salvar Alterações");
  save_.get_accessible()->set_name("Aplicar & Salvar Alterações");
  save_.signal_clicked().connect([this] { save(); });
  form_.pack_start(save_, Gtk::PACK_SHRINK);

  // The preview: a phone 340×620 showing the learners' app in the chosen identity.
  auto previewColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  brandingLabel(*previewColumn, "Visualização em Tempo Real (Simulador)", true);
  phone_.set_size_request(340, 620);
  phone_.set_halign(Gtk::ALIGN_CENTER);
  phone_.set_name("branding-preview");
  // A dark phone in either scheme: its text stays light.
  phone_.get_style_context()->add_class("on-dark");
  previewBar_.pack_start(*Gtk::make_managed<Gtk::Image>("open-menu-symbolic", Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  previewBar_.set_center_widget(previewLogo_);
  previewLogo_.pack_start(previewName_, Gtk::PACK_SHRINK);
  previewBar_.pack_end(
      *Gtk::make_managed<Gtk::Image>("preferences-system-notifications-symbolic", Gtk::ICON_SIZE_BUTTON),
      Gtk::PACK_SHRINK);
  phone_.pack_start(previewBar_, Gtk::PACK_SHRINK);
  auto banner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  banner->set_size_request(-1, 120);
  banner->pack_start(*Gtk::make_managed<Gtk::Image>("starred-symbolic", Gtk::ICON_SIZE_DIALOG), Gtk::PACK_SHRINK);
  banner->pack_start(*Gtk::make_managed<Gtk::Label>("Novo Treinamento Disponível"), Gtk::PACK_SHRINK);
  // Widgets put in this list get the faint accent background each time showColor() runs.
  tinted_.push_back(banner);
  phone_.pack_start(*banner, Gtk::PACK_SHRINK);
  // Empty for now; showPreview() fills it and refills it after each change.
  phone_.pack_start(pills_, Gtk::PACK_SHRINK);
  brandingLabel(phone_, "Trilhas Recomendadas", true);
  for (const auto& [title, subtitle] :
       std::vector<std::pair<const char*, const char*>>{{"Segurança da Informação v2026", "3 modules • 15 min"},
                                                        {"Manual de Integração e Cultura", "2 modules • 10 min"}}) {
    auto card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    card->pack_start(*Gtk::make_managed<Gtk::Image>("media-playback-start-symbolic", Gtk::ICON_SIZE_BUTTON),
                     Gtk::PACK_SHRINK);
    auto texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    ui::ShortenedText::ellipsize(*brandingLabel(*texts, title, true));
    brandingLabel(*texts, subtitle)->get_style_context()->add_class("dim-label");
    card->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    phone_.pack_start(*card, Gtk::PACK_SHRINK);
  }
  auto next = Gtk::make_managed<Gtk::Label>("Iniciar Próximo Treino");
  tinted_.push_back(next);
  phone_.pack_start(*next, Gtk::PACK_SHRINK);
  // The phone's navigation is made of plain labels with no handlers, for show only.
  auto navigation = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  navigation->set_homogeneous(true);
  for (const char* item : {"Início", "Trilhas", "Vouchers", "Perfil"}) {
    navigation->pack_start(*Gtk::make_managed<Gtk::Label>(item), Gtk::PACK_EXPAND_WIDGET);
  }
  // Packed from the end, so it sits at the bottom of the phone whatever height the content above
  // leaves free.
  phone_.pack_end(*navigation, Gtk::PACK_SHRINK);
  previewColumn->pack_start(phone_, Gtk::PACK_SHRINK);

  layout_.pack_start(form_, Gtk::PACK_EXPAND_WIDGET);
  layout_.pack_start(*previewColumn, Gtk::PACK_SHRINK);

  // Comes before the drawing calls because they hide things again, such as the preview's name
  // behind a loaded logo. A show-all after them would bring those back.
  show_all_children();
  showColor();
  showSlots();
  // The window's width decides, not the tab's own, which depends on the layout being chosen. This
  // runs at each allocation, so layoutFor() must be cheap when nothing changes.
  signal_size_allocate().connect([this](Gtk::Allocation&) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) layoutFor(window->get_allocated_width());
  });
}

BrandingSettingsTab::~BrandingSettingsTab() {
  // The logo's stack switches children while it is torn down.
  previewLogoLoaded_.disconnect();
}

// Gives full six-digit upper-case text for use in CSS, whatever form was typed: "#0af" is drawn as
// "#00AAFF". The selected code itself is left alone.
std::string BrandingSettingsTab::drawnHex() const {
  auto color = BrandingColors::parseHexColor(selectedHex_);
  // A configured colour that is no code draws the default until a code is accepted.
  return color ? BrandingColors::toHex(*color) : BrandingColors::kFallback;
}

void BrandingSettingsTab::layoutFor(int windowWidth) {
  const bool side = windowWidth >= kSideBySideWidth;
  // The flag alone is not enough: it changes at once, while the orientation follows in an idle
  // call. Both must agree before there is nothing to do.
  if (side == sideBySide_ &&
      layout_.get_orientation() == (side ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL)) {
    return;
  }
  // The idle call reads this flag when it runs, so if the width crosses the limit twice before
  // then, the queued calls all apply the latest choice.
  sideBySide_ = side;
  // Changing the layout inside an allocation would re-enter it: next idle.
  Glib::signal_idle().connect_once(lifetime_.wrap(
      [this] { layout_.set_orientation(sideBySide_ ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL); }));
}

// Keeps one provider for each widget, keyed by its address, and reloads it on later calls.
// Dragging the wheel thus replaces the old rules instead of piling up providers.
void BrandingSettingsTab::tint(Gtk::Widget& widget, const std::string& css) {
  Glib::RefPtr<Gtk::CssProvider>& provider = tints_[&widget];
  if (!provider) {
    provider = Gtk::CssProvider::create();
    // One provider per widget: the tint reaches this widget only.
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  try {
    // Loading discards the provider's earlier rules, so `css` must be the widget's complete tint.
    // A parse error is swallowed and does not stop the rest of the redraw.
    provider->load_from_data(css);
  } catch (const Glib::Error&) {
  }
}

// Called for each change of the field, so it lets unfinished codes pass without effect and the
// last accepted colour stays. Typing "#1E88E5" passes through "#1E8", which counts as a
// three-digit code and briefly shows #11EE88; "#1E88" is then ignored.
void BrandingSettingsTab::updateColorFromHex(const std::string& code) {
  if (!BrandingColors::isAcceptedCode(code)) return;
  auto hue = BrandingColors::hueOf(code);
  if (!hue) return;
  // Stored as typed, since both the swatch marking and the saved code depend on the exact text.
  // Code and hue must be set together before the redraw, which reads both.
  selectedHex_ = code;
  selectedHue_ = *hue;
  showColor();
}

// The wheel sets hue alone; saturation and brightness come from fromHue(), so a muted colour typed
// earlier turns vivid once the wheel is moved.
void BrandingSettingsTab::updateColorFromHue(double hue) {
  selectedHex_ = BrandingColors::toHex(BrandingColors::fromHue(hue));
  selectedHue_ = hue;
  showColor();
  // A changed text fires the field's handler, which runs updateColorFromHex() with this code. It
  // ends there, because that method does not write to the field. The hue is then the one of the
  // rounded colour: 100 gives #5ED921, which reads back as about 100.1.
  hex_.set_text(selectedHex_);
}

// Repaints whatever carries the accent colour from the selected code and hue. It changes neither
// of them, so it can be called at any time once the widgets exist.
void BrandingSettingsTab::showColor() {
  const std::string color = drawnHex();
  wheel_->setHue(selectedHue_);
  // Judges the selected code, not the drawn one: a configured text that does not parse shows the
  // fallback colour but no warning.
  contrast_.set_visible(BrandingColors::hasContrastWarning(selectedHex_));
  Pango::AttrList attributes;
  if (auto parsed = BrandingColors::parseHexColor(color)) {
    // Pango takes 16-bit channels; times 257 maps 0 to 255 onto the full range, so 255 becomes
    // 65535 and 106 becomes 27242.
    auto fg =
        Pango::Attribute::create_attr_foreground(parsed->red() * 257, parsed->green() * 257, parsed->blue() * 257);
    attributes.insert(fg);
  }
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(weight);
  hexPrefix_.set_attributes(attributes);
  for (size_t i = 0; i < swatches_.size(); ++i) {
    // Only the same text marks a swatch: "#6a1b9a" does not mark "#6A1B9A".
    if (suggestedColors()[i] == selectedHex_) {
      swatches_[i]->get_style_context()->add_class("selected-swatch");
    } else {
      swatches_[i]->get_style_context()->remove_class("selected-swatch");
    }
  }
  tint(save_, "button { background: " + color + "; color: white; }");
  for (Gtk::ToggleButton* chip : chips_) {
    // Only checked chips take the accent; the others keep the theme's look.
    tint(*chip, "button:checked { background: " + color + "; border-color: " + color + "; color: #FFFFFF; }");
  }
  // The labels inside the chips: a chip's own provider would not reach them.
  ui::addScreenCss(
      "button.branding-chip:checked label { color: #FFFFFF; font-weight: bold; } "
      "button.branding-chip:not(:checked) label { color: @on_surface_variant; }");
  // The inset is padding, not a container border: a border would come off the
  // 340 pixels and the drawn phone would be narrower than asked.
  tint(phone_,
       "box#branding-preview { background: #121212; border: 2px solid #333; border-radius: 32px; padding: 12px; "
       "box-shadow: 0 0 24px " +
           ui::Color::fromHex(color).value_or(ui::colors::purple).withOpacity(0.15).css() + "; }");
  for (Gtk::Widget* widget : tinted_) {
    tint(*widget,
         "* { background: " + ui::Color::fromHex(color).value_or(ui::colors::purple).withOpacity(0.1).css() + "; }");
  }
  // The first pill is painted in the accent colour, so the preview has to follow each colour
  // change.
  showPreview();
}

std::vector<std::string> BrandingSettingsTab::previewPills() const {
  return {"Todos", !selectedTags_.empty() ? selectedTags_[0] : "Segurança",
          selectedTags_.size() >= 2 ? selectedTags_[1] : "TI"};
}

void BrandingSettingsTab::showPreview() {
  const std::string trimmed = text::trimBlanks(name_.get_text().raw());
  // A blank name shows the default one here, though save() refuses it.
  ui::PlainText::set(previewName_, trimmed.empty() ? "Quorlen" : trimmed);
  // This method runs at each keystroke in the name, so the logo is rebuilt only when its address
  // changed; otherwise it would be loaded again for each letter.
  if (logoDark_ != previewLogoUrl_) {
    // Disconnected first, because removing the old logo can switch its visible child and call back
    // into the preview in the middle of the change.
    previewLogoLoaded_.disconnect();
    if (previewLogoImage_) ui::WidgetDisposal::takeOut(*previewLogoImage_);
    previewLogoImage_ = nullptr;
    previewLogoUrl_ = logoDark_;
    if (logoDark_) {
      auto* logo = Gtk::make_managed<AppNetworkImage>(logoDark_, 88, 22, "image-missing-symbolic");
      // A logo that cannot be loaded gives its place back to the name.
      previewLogoLoaded_ =
          logo->property_visible_child_name().signal_changed().connect([this] { showPreviewIdentity(); });
      previewLogo_.pack_start(*logo, Gtk::PACK_SHRINK);
      previewLogoImage_ = logo;
    }
  }
  // Needed even when the logo stayed the same or was removed, as the name's visibility is decided
  // there.
  showPreviewIdentity();
  ui::WidgetDisposal::takeOutChildren(pills_);
  bool first = true;
  for (const std::string& pill : previewPills()) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*label, pill);
    // A one-time style is enough here: the label is new on each pass and its provider goes with
    // it.
    if (first) brandingCss(*label, "label { background: " + drawnHex() + "; color: white; font-weight: bold; }");
    first = false;
    pills_.pack_start(*label, Gtk::PACK_SHRINK);
    // The page's show_all_children() ran long ago, so a label made now must be shown by itself.
    label->show();
  }
}

void BrandingSettingsTab::showPreviewIdentity() {
  // The logo stands in place of the name, unless it could not be loaded.
  auto* logo = static_cast<AppNetworkImage*>(previewLogoImage_);
  const bool showsLogo = logo && !logo->showsPlaceholder();
  if (logo) static_cast<Gtk::Widget*>(logo)->set_visible(showsLogo);
  previewName_.set_visible(!showsLogo);
}

// Rebuilds both slots from the flags and addresses. A running upload comes before a present logo,
// so replacing a logo shows the spinner and not the old picture.
void BrandingSettingsTab::showSlots() {
  for (bool light : {true, false}) {
    Gtk::Button& slot = logoSlot(light);
    // A button holds a single child, so the old content has to leave before the new one is added.
    ui::WidgetDisposal::takeOutChild(slot);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    content->set_valign(Gtk::ALIGN_CENTER);
    const std::optional<std::string>& url = logoUrl(light);
    if (uploading(light)) {
      auto spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->start();
      content->pack_start(*spinner, Gtk::PACK_SHRINK);
    } else if (url) {
      content->pack_start(*Gtk::make_managed<AppNetworkImage>(url, 120, 60, "image-missing-symbolic"),
                          Gtk::PACK_SHRINK);
      content->pack_start(*Gtk::make_managed<Gtk::Image>("document-edit-symbolic", Gtk::ICON_SIZE_MENU),
                          Gtk::PACK_SHRINK);
    } else {
      content->pack_start(*Gtk::make_managed<Gtk::Image>("document-send-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR),
                          Gtk::PACK_SHRINK);
      content->pack_start(*Gtk::make_managed<Gtk::Label>(light ? "Modo Claro" : "Modo Escuro"), Gtk::PACK_SHRINK);
    }
    slot.add(*content);
    content->show_all();
    // Greyed out for as long as the click handler would ignore it.
    slot.set_sensitive(!uploading(light));
  }
}

// Runs from the click to the final message. The busy flag is set before the file dialog opens, so
// the slot cannot open a second dialog, and it is cleared after the try block, whether the upload
// worked, failed with an exception caught here or was cancelled.
async::Task<void> BrandingSettingsTab::pickAndUploadLogo(bool light) {
  (light ? uploadingLight_ : uploadingDark_) = true;
  showSlots();
  std::string failure;
  try {
    // A missing dialog service is thrown like the other failures, so it reaches the user through
    // the same message.
    if (!sl().isRegistered<services::FileChooser>()) throw std::runtime_error("no file dialog available");
    std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
    services::OpenFileOptions options;
    options.title = light ? "Modo Claro" : "Modo Escuro";
    options.filters.push_back({"Imagens",
                               {"*.png", "*.jpg", "*.jpeg", "*.svg", "*.PNG", "*.JPG", "*.JPEG", "*.SVG"},
                               {"image/png", "image/jpeg", "image/svg+xml"}});
    std::optional<std::filesystem::path> path = co_await chooser->openFile(std::move(options));
    std::string bytes;
    if (path) {
      std::filesystem::path file = *path;
      // Captures its own copy of the path and nothing of the tab, so the offloaded read shares no
      // state with the interface.
      auto read = [file] {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("Não foi possível ler o arquivo.");
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
      };
      bytes = co_await async::offload(std::move(read));
    }
    // A cancelled dialog and a file without content both skip the upload and end without a
    // message.
    if (path && !bytes.empty()) {
      ManagementProvider& provider = ui::StateScope::read<ManagementProvider>(*this);
      std::string type = contentTypeOf(path->filename().string());
      // The type given here must be the one sent with the bytes below, so it is worked out once
      // and used for both.
      BrandingJson intent = co_await provider.getBrandingUploadIntent(type);
      // Both addresses are checked before either is used: nothing is sent unless the logo can also
      // be referred to afterwards.
      if (!intent.contains("uploadUrl") || !intent["uploadUrl"].is_string() || !intent.contains("publicUrl") ||
          !intent["publicUrl"].is_string()) {
        throw std::runtime_error("a resposta não traz os endereços do envio");
      }
      std::string uploadUrl = intent["uploadUrl"].get<std::string>();
      const std::string publicUrl = intent["publicUrl"].get<std::string>();
      // The tab takes over the public address only after this has returned. A failed upload keeps
      // the former logo, and a finished one still has to be saved to reach the company's settings.
      co_await provider.uploadLogoToR2(std::move(uploadUrl), std::move(bytes), std::move(type));
      (light ? logoLight_ : logoDark_) = publicUrl;
      ui::SnackBar::show(*this, "Logótipo enviado com sucesso!");
    }
  } catch (const std::exception& e) {
    // Kept as text and shown after the block, as in "Erro no upload: Exception: Não foi possível
    // ler o arquivo."
    failure = "Exception: " + std::string(e.what());
  }
  if (!failure.empty()) ui::SnackBar::show(*this, "Erro no upload: " + failure, ui::colors::red);
  (light ? uploadingLight_ : uploadingDark_) = false;
  showSlots();
  // Picks up a new dark logo, the only one the preview shows; after a light one it leaves the logo
  // as it was.
  showPreview();
}

// Checks the name, the only field that can block a save, then hands copies of all values to the
// detached task. The colour needs no check, since the handlers accept valid codes only.
void BrandingSettingsTab::save() {
  const std::string appName = text::trimBlanks(name_.get_text().raw());
  if (appName.empty()) {
    nameError_.set_text("O nome do aplicativo é obrigatório");
    nameError_.show();
    return;
  }
  // Clears the message of an earlier refused attempt.
  nameError_.hide();
  ui::StateScope* scope = ui::StateScope::of(*this);
  // The provider comes from this scope; without one nothing is sent.
  if (!scope) return;
  // The console shows its loading page during the save and this tab goes:
  // the save runs on its own and reports through the console page.
  auto host = std::make_shared<BrandingWeakWidget>(brandingMessageHost(*this));
  // The selected code is sent, not the drawn one: "#0af" is saved as "#00AAFF", while a configured
  // text that does not parse goes back unchanged instead of being replaced by the fallback.
  async::detach(runBrandingSave(scope->getShared<ManagementProvider>(), std::move(host), appName,
                                BrandingColors::savedCode(selectedHex_), selectedTags_, logoLight_, logoDark_));
}

}  // namespace quorlen::app
