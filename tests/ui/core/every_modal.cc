/*
 * Lists the program's dialogs and sheets as named recipes that open each one over a given page
 * with fixed sample data, and closes whatever a recipe opened. Recipes made with built construct
 * the dialog themselves and return its result slot, while those made with shown go through the
 * dialog's own entry point and return null. That difference carries through to closeTopModal,
 * which completes the slot when it has one and otherwise looks for a cancel button. Some recipes
 * read console state above the page, so they need a page placed under it.
 */
#include "tests/ui/core/every_modal.h"

#include <any>
#include <initializer_list>
#include <stdexcept>

#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/entry.h>
#include <nlohmann/json.hpp>

#include "app/account/forgot_password_dialog.h"
#include "app/account/language_dialog.h"
#include "app/commerce/add_product_dialog.h"
#include "app/commerce/checkout_sheet.h"
#include "app/commerce/checkout_success_dialog.h"
#include "app/commerce/gift_sheet.h"
#include "app/commerce/product_sheet.h"
#include "app/commerce/recharge_dialog.h"
#include "app/console/admin_change_password_dialog.h"
#include "app/console/company_limits_dialog.h"
#include "app/console/console_language.h"
#include "app/console/edit_employee_dialog.h"
#include "app/console/employee_csv_import_dialog.h"
#include "app/console/management_provider.h"
#include "app/console/tenant_switcher.h"
#include "app/console_content/ojt_evaluation_dialog.h"
#include "app/console_content/quiz_editor_dialog.h"
#include "app/console_content/tip_reject_dialog.h"
#include "app/console_content/track_add_videos_sheet.h"
#include "app/console_content/track_editor_sheet.h"
#include "app/console_content/track_editor_state.h"
#include "app/console_content/video_audience_dialog.h"
#include "app/core/models/video_model.h"
#include "app/creation/translation_settings_dialog.h"
#include "app/feed/achievement_dialog.h"
#include "app/feed/media_settings_dialog.h"
#include "app/feed/overlay_message_dialog.h"
#include "app/feed/report_sheet.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/state/state_scope.h"

namespace quorlen::test {
namespace {

using app::ManagementProvider;
using Json = nlohmann::ordered_json;

// Presents what `make` builds with a handle on its result, placed as the
// program places it.
template <typename R, typename Make>
ModalToOpen::Open built(Make make, ui::ModalOptions options = {}) {
  // The builder and options are held by value, so a recipe can run after everyModal has returned,
  // and more than once. The inner lambda only borrows the builder, so it has to run while this
  // closure is alive; for recipes that call built on the spot, that is a single statement.
  return [make, options](Gtk::Widget& context) {
    return ui::OverlayHost::presentFrom(
        context, [&make](std::shared_ptr<ui::ResultSlot> slot) { return make(ui::DialogHandle<R>(std::move(slot))); },
        options);
  };
}

// A bottom sheet, on the theme's card or drawing its own.
ui::ModalOptions sheet(bool ownCard) {
  ui::ModalOptions options;
  options.placement = ui::ModalPlacement::Bottom;
  options.transparentBackground = ownCard;
  return options;
}

// Opens through the dialog's own entry point, which keeps its slot.
template <typename Show>
ModalToOpen::Open shown(Show show) {
  // A null slot tells closeTopModal that it cannot complete the result itself and must go through
  // the dialog's buttons.
  return [show](Gtk::Widget& context) -> std::shared_ptr<ui::ResultSlot> {
    show(context);
    return nullptr;
  };
}

// Throws where the state is missing, so a recipe run over the wrong page fails with a clear
// message. This happens when the modal is opened, not when the list is built.
ManagementProvider& consoleOf(Gtk::Widget& context) {
  auto* provider = ui::StateScope::maybeRead<ManagementProvider>(context);
  if (!provider) throw std::runtime_error("no console state above the page");
  return *provider;
}

// Matches on the accessible name, depth first. The first matching button in the tree wins,
// whichever of the names it has; the order of the names gives no preference.
Gtk::Button* buttonNamed(Gtk::Widget& widget, std::initializer_list<const char*> names) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    for (const char* name : names) {
      if (button->get_accessible()->get_name() == name) return button;
    }
  }
  // A button is a container too, so one whose name does not match still has its children searched.
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Button* found = buttonNamed(*child, names)) return found;
    }
  }
  return nullptr;
}

// Puts the same text in every entry it reaches, so fields that have to agree with each other do.
// Setting the text emits the changed signal, which lets checks tied to typing run.
void fillEntries(Gtk::Widget& widget, const std::string& text) {
  if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) entry->set_text(text);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) fillEntries(*child, text);
  }
}

}  // namespace

// Opens nothing by itself: each entry pairs a name with a callable that is run later with the
// page. The sample data is captured by value or through a shared pointer, so the entries stay
// valid after these locals are gone.
std::vector<ModalToOpen> everyModal() {
  const Json product{{"_id", "p40"}, {"name", "Caneca Acme"}, {"price", 40}, {"imageUrl", nullptr}};
  const Json order{{"_id", "order-1"}, {"status", "pending"}, {"quantity", 1}, {"total", 40}};
  // The video and subtitle links point at the local machine, so a dialog that tries to load them
  // does not reach out to the network.
  const app::VideoModel video = app::VideoModel::fromJson(
      {{"_id", "video-1"},
       {"title", "NR-10"},
       {"videoUrl", "http://127.0.0.1:1/v.mp4"},
       {"subtitles", {{{"language", "en"}, {"label", "English"}, {"url", "http://127.0.0.1:1/en.vtt"}}}}});
  // The quiz editor and the translation settings hold this same object, so a change made through
  // one would be seen by the other.
  auto record = std::make_shared<nlohmann::json>(nlohmann::json{{"_id", "video-1"}, {"title", "NR-10"}});
  const nlohmann::json employee{{"_id", "b2b-eva"}, {"fullName", "Eva Martins"}, {"email", "eva@acme.demo"},
                                {"role", "user"},   {"department", "Operações"}, {"region", "Nordeste"}};
  // The empty lists are written as array() because bare braces would give null in this JSON
  // library.
  const nlohmann::json audienceRecord{{"_id", "video-1"},
                                      {"public_id", "nr10-seguranca"},
                                      {"titulo", "NR-10 Segurança"},
                                      {"restrictedToUsers", nlohmann::json::array()},
                                      {"targetedDepartments", {"Operações"}},
                                      {"targetedRegions", nlohmann::json::array()}};
  const nlohmann::json company{{"_id", "company-acme"}, {"name", "Acme Academy"}, {"maxSeats", 50}};
  using app::MediaSettingsDialog;
  return {
      {"language",
       built<std::string>([](auto handle) { return std::make_unique<app::LanguageDialog>(handle, "Idioma", "pt"); })},
      {"forgot-password",
       built<bool>([](auto handle) {
         // The callback is a stub that drops its argument, so the dialog can be opened without the
         // screen that normally answers it.
         return std::make_unique<app::ForgotPasswordDialog>(handle, "carla@acme.demo", [](std::string) {});
       }),
       {"Cancelar"}},
      {"recharge",
       built<bool>([](auto handle) { return std::make_unique<app::RechargeDialog>(handle); }),
       {"Cancelar"}},
      {"checkout",
       built<bool>([product](auto handle) { return std::make_unique<app::CheckoutSheet>(product, handle); },
                   sheet(true)),
       {"Fechar"}},
      {"checkout-success", built<bool>([product, order](auto handle) {
         return std::make_unique<app::CheckoutSuccessDialog>(product, order, handle);
       })},
      {"product",
       built<bool>([](auto handle) { return std::make_unique<app::ProductSheet>("Caneca Acme", "p40", handle); },
                   sheet(true))},
      {"gift",
       built<bool>([](auto handle) { return std::make_unique<app::GiftSheet>("video-1", handle); }, sheet(true))},
      {"report",
       built<bool>([](auto handle) { return std::make_unique<app::ReportSheet>("video-1", handle); }, sheet(true)),
       {"Cancelar"}},
      {"media-settings", built<bool>([video](auto handle) {
         // Stands in for the page behind the dialog: the first two functions report a default
         // mode, and the last two ignore the mode they are given.
         MediaSettingsDialog::Page page{[] { return MediaSettingsDialog::Mode(); },
                                        [] { return MediaSettingsDialog::Mode(); }, [](MediaSettingsDialog::Mode) {},
                                        [](MediaSettingsDialog::Mode) {}};
         return std::make_unique<MediaSettingsDialog>(handle, video, page);
       })},
      {"download-removal",
       built<bool>([](auto handle) {
         // The type of the choice list is spelled out because make_unique forwards its arguments
         // and cannot deduce a type from bare braces.
         return std::make_unique<app::OverlayMessageDialog>(
             handle, "Remover Download", "Deseja excluir este vídeo do seu cache local?",
             std::initializer_list<app::OverlayMessageDialog::Choice>{{"Cancelar", false}, {"Excluir", true, true}});
       }),
       {"Cancelar", "Excluir"}},
      {"achievement",
       built<bool>([](auto handle) { return std::make_unique<app::AchievementDialog>(handle); }),
       {"Certificado"}},
      {"quiz-editor", built<bool>([record](auto handle) {
         return std::make_unique<app::QuizEditorDialog>(handle, record, std::vector<nlohmann::ordered_json>{}, [] {});
       })},
      {"add-product", shown([](Gtk::Widget& at) { async::detach(app::AddProductDialog::show(at)); }), {"Descrição"}},
      {"change-password",
       shown([](Gtk::Widget& at) { async::detach(app::AdminChangePasswordDialog::show(at)); }),
       {"Cancelar"}},
      // With its requirements met, as they show while the user types.
      {"change-password-met",
       shown([](Gtk::Widget& at) {
         async::detach(app::AdminChangePasswordDialog::show(at));
         // Relies on the entry point having presented its dialog by the time detach returns, since
         // the top content is taken to be that dialog. With no host or no content the entries are
         // left unfilled.
         if (ui::OverlayHost* host = ui::OverlayHost::of(at); host && host->topContent())
           fillEntries(*host->topContent(), "Segura#2026");
       }),
       {"Cancelar"}},
      {"tip-reject", shown([](Gtk::Widget& at) { async::detach(app::TipRejectDialog::ask(at)); })},
      {"ojt-evaluation",
       shown([](Gtk::Widget& at) { async::detach(app::OjtEvaluationDialog::ask(at, "Eva Martins", "Integração")); })},
      {"translation-settings",
       shown([record](Gtk::Widget& at) { async::detach(app::TranslationSettingsDialog::show(at, record)); })},
      {"edit-employee",
       shown([employee](Gtk::Widget& at) { app::EditEmployeeDialog::show(at, employee, consoleOf(at)); })},
      {"csv-import",
       [](Gtk::Widget& at) {
         // The console state and texts belong to the page, which is known only when the recipe
         // runs, so built is called in here and its result invoked at once. The dialog gets a
         // reference to the provider and to the texts, so both must outlive it.
         ManagementProvider& provider = consoleOf(at);
         const app::AppLocalizations* texts = &app::ConsoleLanguage::of(at);
         return built<bool>([&provider, texts](auto handle) {
           return std::make_unique<app::EmployeeCsvImportDialog>(provider, *texts, handle, [](const std::string&) {});
         })(at);
       }},
      {"track-editor", shown([](Gtk::Widget& at) { app::TrackEditorSheet::open(at, std::nullopt); })},
      {"track-add-videos",
       [](Gtk::Widget& at) {
         const app::AppLocalizations* texts = &app::ConsoleLanguage::of(at);
         // Opened with no existing track, and with the console's employees and videos as they are
         // at this moment. Each opening makes its own state, so choices made in one do not carry
         // over to the next.
         auto state = std::make_shared<app::TrackEditorState>(
             app::TrackEditorState::open(std::nullopt, consoleOf(at).employees(), consoleOf(at).videos()));
         return built<bool>([texts, state](auto handle) {
           return std::make_unique<app::TrackAddVideosSheet>(
               *texts, state, [] {}, handle);
         })(at);
       }},
      {"video-audience", shown([audienceRecord](Gtk::Widget& at) {
         // Copies the record for each opening, so edits made in the dialog leave the sample as it
         // was for the next one.
         app::VideoAudienceDialog::show(at, std::make_shared<nlohmann::json>(audienceRecord));
       })},
      {"tenant-switcher",
       built<int>([](auto handle) { return std::make_unique<app::TenantSwitcher>(handle); }, sheet(true))},
      {"company-limits",
       [company](Gtk::Widget& at) {
         const app::AppLocalizations* texts = &app::ConsoleLanguage::of(at);
         // The limits type is the dialog's result; the company is captured by value, while the
         // texts are borrowed from the page.
         return built<app::OperatorsService::Limits>([company, texts](auto handle) {
           return std::make_unique<app::CompanyLimitsDialog>(company, *texts, handle);
         })(at);
       }},
  };
}

// Tries the ways out in order: the host's own dismissal, then the slot, then a cancel button. For
// a recipe made with shown the slot is null, so a modal that refuses dismissal is closed by its
// button. If none of these applies, it returns with the modal still open, so a caller that needs
// it gone has to check.
void closeTopModal(ui::OverlayHost& host, const std::shared_ptr<ui::ResultSlot>& slot) {
  if (host.dismissTop()) return;
  if (slot) {
    // An empty any holds no value of any type, so the same call serves slots made for bool, int or
    // string results.
    slot->complete(std::any());
  } else if (Gtk::Widget* top = host.topContent()) {
    // Both names are tried because the page may be showing Portuguese or English texts.
    if (Gtk::Button* cancel = buttonNamed(*top, {"Cancelar", "Cancel"})) cancel->clicked();
  }
}

}  // namespace quorlen::test
