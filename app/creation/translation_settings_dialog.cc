/*
 * Builds a dialog page from a shared JSON record and runs one translation request at a time from
 * its two language rows. A button press sets the running state and spawns translate, which asks
 * the video service, merges the reply into the record's "translations" and leaves either a success
 * or an error message. Widgets are not patched in place: each change of state marks body_ for a
 * rebuild, and build creates the page afresh from the members. A result that arrives after the
 * dialog has closed is dropped, and the destructor cancels what still runs.
 */
#include "app/creation/translation_settings_dialog.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/console/management_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/video_service.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// Works byte by byte, which suits codes such as "EN". The unsigned char parameter matters:
// std::tolower is undefined for most negative values, which a plain char can hold.
std::string translationLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string translationUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

// None for an absent key and for a value of another type, so a numeric "id" counts as none instead
// of making get throw.
std::optional<std::string> translationMember(const nlohmann::json& record, const char* key) {
  auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// An entry's "lang" in lower case; none when it has no text "lang".
std::optional<std::string> translationLang(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto lang = entry.find("lang");
  if (lang == entry.end() || !lang->is_string()) return std::nullopt;
  return translationLower(lang->get<std::string>());
}

Gtk::Label* translationLabel(Gtk::Box& box, std::string_view text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return label;
}

Gtk::Widget* translationMessageBox(const std::string& text, ui::Color colour, const char* icon) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  ui::addWidgetCss(*box, "box { padding: 8px; border-radius: 8px; background-color: " + colour.withOpacity(0.1).css() +
                             "; border: 1px solid " + colour.css() + "; }");
  if (icon) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    ui::addWidgetCss(*image, "image { color: " + colour.css() + "; }");
    box->pack_start(*image, Gtk::PACK_SHRINK);
  }
  auto* label = translationLabel(*box, text, "label { color: " + colour.css() + "; }");
  label->set_line_wrap(true);
  label->set_max_width_chars(40);
  return box;
}

}  // namespace

// A null record becomes an empty object, so the other methods can dereference video_ without a
// check; the dialog then shows the no-title text.
TranslationSettingsDialog::TranslationSettingsDialog(std::shared_ptr<nlohmann::json> video)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      video_(video ? std::move(video) : std::make_shared<nlohmann::json>(nlohmann::json::object())),
      body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  set_name("translation-settings-dialog");
  set_size_request(360, -1);
  ui::addWidgetCss(*this, "box#translation-settings-dialog { padding: 20px 24px 16px 24px; }");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

TranslationSettingsDialog::~TranslationSettingsDialog() { tasks_.cancelAll(); }

async::Task<void> TranslationSettingsDialog::show(const Gtk::Widget& context, std::shared_ptr<nlohmann::json> video) {
  // The builder holds its own reference to the record. The handle is stored only after
  // construction, so the constructor cannot use it.
  ui::DialogBuilder<bool> builder = [video](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto dialog = std::make_unique<TranslationSettingsDialog>(video);
    dialog->handle_ = handle;
    return dialog;
  };
  co_await ui::showDialog<bool>(context, std::move(builder), true);
}

// Without a handle, when the widget was placed without show, it never counts as closed.
bool TranslationSettingsDialog::closed() const { return handle_ && !handle_->isOpen(); }

// Entries without a text "lang" give none, which equals no wanted code, so malformed entries are
// passed over. A record holding "EN" answers true for "en".
bool TranslationSettingsDialog::hasTranslation(const std::string& code) const {
  auto list = video_->find("translations");
  if (list == video_->end() || !list->is_array()) return false;
  const std::string wanted = translationLower(code);
  return std::any_of(list->begin(), list->end(),
                     [&](const nlohmann::json& entry) { return translationLang(entry) == wanted; });
}

// The guard covers both rows: while English runs, a call for Spanish is ignored too. The state is
// set before the task is spawned, so no second call can slip in between, and both old messages go
// so that at most one notice is shown.
void TranslationSettingsDialog::runTranslation(const std::string& code) {
  if (translating_ || closed()) return;
  translating_ = true;
  activeLang_ = code;
  errorMessage_.reset();
  successMessage_.reset();
  body_.markNeedsBuild();
  tasks_.spawn(translate(code));
}

// `code` is a copy because the coroutine outlives the call that started it. Both exits after the
// closed check clear translating_ and activeLang_; a new exit must do the same, or both rows stay
// disabled.
async::Task<void> TranslationSettingsDialog::translate(std::string code) {
  std::optional<std::string> id = translationMember(*video_, "public_id");
  if (!id) id = translationMember(*video_, "id");

  // With no video service registered the reply stays empty and ends in the error message below,
  // like a failed request.
  std::optional<nlohmann::json> reply;
  if (sl().isRegistered<services::VideoService>()) {
    auto videos = sl().get<services::VideoService>();
    reply = co_await videos->translateVideo(id.value_or(""), code);
  }
  // Closed meanwhile: the result is dropped, nothing merged nor reloaded.
  if (closed()) co_return;

  const AppLocalizations* installed = AppLocalizations::of(*this);
  const AppLocalizations& texts = installed ? *installed : lookupAppLocalizations(Locale("pt"));
  if (!reply || !reply->is_object()) {
    translating_ = false;
    activeLang_.reset();
    errorMessage_ = texts.translationFailed();
    body_.markNeedsBuild();
    co_return;
  }

  // The merge works on a copy, and anything but an array counts as an empty list. With "en" and
  // "es" held, a new "en" replaces the first in its place; with only "es" held it is appended. A
  // reply without a "translation" object leaves the entries as they were.
  nlohmann::json translations = nlohmann::json::array();
  if (auto held = video_->find("translations"); held != video_->end() && held->is_array()) translations = *held;
  auto translation = reply->find("translation");
  if (translation != reply->end() && translation->is_object()) {
    const std::string wanted = translationLower(code);
    auto same = std::find_if(translations.begin(), translations.end(),
                             [&](const nlohmann::json& entry) { return translationLang(entry) == wanted; });
    if (same != translations.end())
      *same = *translation;
    else
      translations.push_back(*translation);
  }
  // The console's list is reloaded without waiting; this record stays ours.
  if (auto* console = ui::StateScope::maybeRead<ManagementProvider>(*this)) async::detach(console->fetchVideos());

  (*video_)["translations"] = std::move(translations);
  translating_ = false;
  activeLang_.reset();
  // Replaces the first placeholder, six characters long, with the upper-case code, so "en" reads
  // "EN"; a text without it is shown unchanged.
  std::string success = texts.translationSucceeded();
  if (auto at = success.find("{code}"); at != std::string::npos) success.replace(at, 6, translationUpper(code));
  successMessage_ = std::move(success);
  body_.markNeedsBuild();
}

// The texts are watched through the rebuilder only when a localization scope lies above; otherwise
// Portuguese is used. title_, videoTitle_, close_ and both rows are pointed at the new widgets on
// every run.
std::unique_ptr<Gtk::Widget> TranslationSettingsDialog::build(ui::Rebuilder& rebuilder) {
  const AppLocalizations* installed = LocalizationScope::of(*this) ? &AppLocalizations::watch(rebuilder) : nullptr;
  const AppLocalizations& texts = installed ? *installed : lookupAppLocalizations(Locale("pt"));

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  page->get_accessible()->set_name(texts.translationTitle());

  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("preferences-desktop-locale-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  heading->pack_start(*icon, Gtk::PACK_SHRINK);
  title_ = translationLabel(*heading, texts.translationTitle(), "label { font-weight: bold; font-size: larger; }");
  page->pack_start(*heading, Gtk::PACK_SHRINK);

  std::optional<std::string> videoTitle = translationMember(*video_, "titulo");
  if (!videoTitle) videoTitle = translationMember(*video_, "title");
  videoTitle_ = translationLabel(*page, videoTitle ? *videoTitle : std::string(texts.translationNoTitle()),
                                 "label { opacity: 0.7; }");
  ui::ShortenedText::ellipsize(*videoTitle_);
  videoTitle_->set_max_width_chars(40);

  if (successMessage_)
    page->pack_start(*translationMessageBox(*successMessage_, ui::colors::green, "object-select-symbolic"),
                     Gtk::PACK_SHRINK);
  if (errorMessage_)
    page->pack_start(*translationMessageBox(*errorMessage_, ui::colors::red, nullptr), Gtk::PACK_SHRINK);

  page->pack_start(*buildRow(english_, kEnglish, texts.translationEnglish(), texts), Gtk::PACK_SHRINK);
  page->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  page->pack_start(*buildRow(spanish_, kSpanish, texts.translationSpanish(), texts), Gtk::PACK_SHRINK);

  close_ = Gtk::make_managed<Gtk::Button>(texts.translationClose());
  close_->get_accessible()->set_name(texts.translationClose());
  close_->set_halign(Gtk::ALIGN_END);
  // The button cannot close the dialog while a request runs; if it closes another way, translate
  // drops the result.
  close_->set_sensitive(!translating_);
  close_->signal_clicked().connect([this] {
    if (handle_) handle_->dismiss();
  });
  page->pack_start(*close_, Gtk::PACK_SHRINK);
  page->show_all();
  return page;
}

// The row is cleared first so that no pointer to a widget of the previous page survives. A running
// row has a spinner and a null status; a done or waiting row has an icon, a status text and a null
// spinner.
Gtk::Widget* TranslationSettingsDialog::buildRow(Row& row, const std::string& code, const char* label,
                                                 const AppLocalizations& texts) {
  row = Row{};
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  row.label = translationLabel(*column, label, "label { font-weight: bold; }");
  auto* statusLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  const bool running = translating_ && activeLang_ == code;
  const bool exists = hasTranslation(code);
  if (running) {
    auto* spinner = Gtk::make_managed<ActivitySpinner>(14);
    spinner->start();
    row.spinner = spinner;
    statusLine->pack_start(*spinner, Gtk::PACK_SHRINK);
  } else {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(exists ? "object-select-symbolic" : "appointment-soon-symbolic", Gtk::ICON_SIZE_MENU);
    ui::addWidgetCss(*image, "image { color: " + (exists ? ui::colors::green : ui::colors::orange).css() + "; }");
    statusLine->pack_start(*image, Gtk::PACK_SHRINK);
    row.status = translationLabel(
        *statusLine, exists ? texts.translationDone() : texts.translationWaiting(),
        "label { font-size: smaller; color: " + ui::inkCss(exists ? ui::colors::green : ui::colors::orange) + "; }");
  }
  column->pack_start(*statusLine, Gtk::PACK_SHRINK);
  line->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  const char* action = running  ? texts.translationProcessing()
                       : exists ? texts.translationRegenerate()
                                : texts.translationTranslate();
  row.action = Gtk::make_managed<Gtk::Button>(action);
  row.action->get_accessible()->set_name(std::string(action) + " " + label);
  row.action->set_valign(Gtk::ALIGN_CENTER);
  if (!running && exists) row.action->set_relief(Gtk::RELIEF_NONE);
  // Tied to translating_, not to `running`: the other row's button is disabled as well.
  row.action->set_sensitive(!translating_);
  row.action->signal_clicked().connect([this, code] { runTranslation(code); });
  line->pack_start(*row.action, Gtk::PACK_SHRINK);
  return line;
}

}  // namespace quorlen::app
