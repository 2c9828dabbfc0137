/*
 * Turns a chosen document into an editable course script and sends it off for rendering. build()
 * shows the document card or the editor, depending on whether the provider holds a script. The
 * text fields belong to the screen and not to the built tree, so typed text survives a rebuild; it
 * reaches the script when a correct answer is chosen or a render starts. Provider calls run apart
 * from the page and report back through callbacks tied to its lifetime. A change of session clears
 * the page's own choices and closes the success dialog.
 */
#include "app/creation/content_factory_screen.h"

#include <exception>
#include <functional>
#include <utility>

#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/controls/text_field_margins.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/creation/avatar_item.h"
#include "app/creation/avatar_selector_widget.h"
#include "app/creation/content_factory_provider.h"
#include "app/creation/factory_document.h"
#include "platform/async/offload.h"
#include "platform/log/log.h"
#include "platform/services/file_chooser.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

constexpr const char* kFactoryCardCss =
    "box { background-color: rgba(128,128,128,0.08); border: 1px solid rgba(128,128,128,0.25);"
    " border-radius: 12px; padding: 16px; }";

Gtk::Label* factoryLabel(const std::string& text, const char* css = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (css) ui::addWidgetCss(*label, css);
  return label;
}

Gtk::Box* factoryCard(int spacing = 10) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  ui::addWidgetCss(*card, kFactoryCardCss);
  return card;
}

Gtk::Button* factoryButton(const std::string& text, const char* icon = nullptr) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  if (icon) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    inside->pack_start(*image, Gtk::PACK_SHRINK);
  }
  auto* label = factoryLabel(text, "label { font-weight: bold; }");
  inside->pack_start(*label, Gtk::PACK_SHRINK);
  inside->set_halign(Gtk::ALIGN_CENTER);
  button->add(*inside);
  // The visible text sits in a label nested in a box, so the button itself has to be given its
  // accessible name.
  button->get_accessible()->set_name(text);
  return button;
}

// Fills "{n}" and then one text placeholder of a localized pattern; the
// inserted text is never searched again.
std::string factoryFill(const char* pattern, std::int64_t n, const char* name = nullptr,
                        const std::string& value = {}) {
  std::string out = pattern;
  // The number goes in first because digits cannot form a placeholder. "{n}: {title}" with 2 and
  // the value "{n}" becomes "2: {n}". A placeholder the pattern lacks is skipped, and only its
  // first occurrence is filled.
  if (auto at = out.find("{n}"); at != std::string::npos) out.replace(at, 3, std::to_string(n));
  if (name) {
    const std::string key = std::string("{") + name + "}";
    if (auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), value);
  }
  return out;
}

// Gives an empty string for a non-object, a missing key or a value that is not text, so callers
// can read backend JSON of any shape without an exception.
std::string factoryText(const nlohmann::ordered_json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// An option as text: strings as they are, anything else as JSON.
std::string factoryOptionText(const nlohmann::ordered_json& option) {
  if (option.is_string()) return option.get<std::string>();
  if (option.is_null()) return {};
  return option.dump();
}

// "correctIndex" as a whole number; 0 when missing or not a number.
std::int64_t factoryCorrectIndex(const nlohmann::ordered_json& question) {
  if (!question.is_object()) return 0;
  auto found = question.find("correctIndex");
  if (found == question.end()) return 0;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  // The cast cuts toward zero: 1.0 and 1.9 both give 1.
  if (found->is_number_float()) return static_cast<std::int64_t>(found->get<double>());
  return 0;
}

const nlohmann::ordered_json& factoryList(const nlohmann::ordered_json& script, const char* key) {
  // Static because the function returns a reference, which must stay valid after the call.
  // Otherwise the result points into the script passed in, and holds only as long as that list is
  // neither replaced nor destroyed.
  static const nlohmann::ordered_json kEmpty = nlohmann::ordered_json::array();
  if (!script.is_object()) return kEmpty;
  auto found = script.find(key);
  return found != script.end() && found->is_array() ? *found : kEmpty;
}

// A GTK widget has one parent at a time, so an editor must leave its old container before it is
// packed into another. Editors are not managed widgets, so removal does not destroy them.
void factoryDetach(Gtk::Widget& widget) {
  if (auto* parent = widget.get_parent()) parent->remove(widget);
}

std::string factoryBufferText(Gtk::TextView& view) { return view.get_buffer()->get_text(); }

// Waits for a holder's operation on its own: the holder outlives the page, so
// closing the page must neither cancel the request nor leave the holder busy.
// `done` does nothing once the page is gone.
async::Task<void> factoryRelay(async::Task<bool> work, std::function<void(bool)> done) {
  // Both parameters are taken by value and so live in the coroutine frame until the callback has
  // run, whatever happens to the caller.
  const bool result = co_await work;
  done(result);
}

}  // namespace

ContentFactoryScreen::ContentFactoryScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& r) { return build(r); }) {
  const std::vector<AvatarItem> presets = AvatarItem::presets();
  // front() needs at least one preset; forgetSession() relies on the same.
  selectedAvatarId_ = presets.front().id;
  title_.set_hexpand(true);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  scroller->add(body_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Without a registered session service the page still works, but nothing clears its choices.
  if (sl().isRegistered<services::AuthService>()) {
    ui::WidgetLifetime::listen(*this, sl().get<services::AuthService>()->sessionChanges(), [this] { forgetSession(); });
  }
}

ContentFactoryScreen::~ContentFactoryScreen() {
  closeSuccessDialog();
  // Editors are released while their layout may still hold them.
  factoryDetach(title_);
  clearControllers();
}

void ContentFactoryScreen::closeSuccessDialog() {
  // The success dialog speaks of one course: it goes with the page or the session.
  if (!dialog_) return;
  // The member is emptied before the dialog is dismissed, so a call that comes back here meanwhile
  // finds nothing to close.
  ui::DialogHandle<bool> handle = std::move(*dialog_);
  dialog_.reset();
  if (handle.isOpen()) handle.dismiss();
}

void ContentFactoryScreen::forgetSession() {
  // The holder forgets the script; the title and choices typed for it belong
  // to the former user or tenant as well.
  closeSuccessDialog();
  // Clearing the title also lets initializeControllers() take one from the next script, since it
  // fills the field only when empty.
  title_.set_text("");
  selectedAvatarId_ = AvatarItem::presets().front().id;
  selectedVoiceStyle_ = "Formal";
  // The old editors stay owned until the next script arrives; this flag makes build() replace them
  // then instead of showing the former texts.
  editorsMade_ = false;
  body_.markNeedsBuild();
}

ContentFactoryProvider* ContentFactoryScreen::provider() const {
  // Null when no provider is in scope, which is why the callers test the result before using it.
  return ui::StateScope::maybeRead<ContentFactoryProvider>(*this);
}

// The pointers do not own their editors and end with the next clearControllers(), which also runs
// whenever a script is loaded into new editors.
std::vector<Gtk::TextView*> ContentFactoryScreen::sceneEditors() const {
  std::vector<Gtk::TextView*> out;
  for (const auto& editor : sceneControllers_) out.push_back(editor.get());
  return out;
}

std::vector<Gtk::Entry*> ContentFactoryScreen::questionEditors() const {
  std::vector<Gtk::Entry*> out;
  for (const auto& editor : questionControllers_) out.push_back(editor.get());
  return out;
}

std::vector<Gtk::Entry*> ContentFactoryScreen::optionEditors(std::size_t question) const {
  std::vector<Gtk::Entry*> out;
  if (question >= optionControllers_.size()) return out;
  for (const auto& editor : optionControllers_[question]) out.push_back(editor.get());
  return out;
}

std::vector<Gtk::RadioButton*> ContentFactoryScreen::optionRadios(std::size_t question) const {
  // The radios belong to the built tree, so these pointers hold only until the next build, which
  // empties the list first.
  return question < radios_.size() ? radios_[question] : std::vector<Gtk::RadioButton*>{};
}

void ContentFactoryScreen::say(std::string text, bool orange) {
  // Messages come from calls that may end much later; one that arrives while the page is not shown
  // is dropped, not kept for later. Callers use orange for input the user can correct and red for
  // a failed request.
  if (!ui::WidgetLifetime::pageShown(*this)) return;
  ui::SnackBar::show(*this, std::move(text), orange ? ui::colors::orange : ui::colors::red);
}

void ContentFactoryScreen::clearControllers() {
  for (auto& editor : sceneControllers_) factoryDetach(*editor);
  for (auto& editor : questionControllers_) factoryDetach(*editor);
  for (auto& options : optionControllers_) {
    for (auto& editor : options) factoryDetach(*editor);
  }
  sceneControllers_.clear();
  questionControllers_.clear();
  optionControllers_.clear();
}

// Makes one editor per list entry and keeps the positions aligned: sceneControllers_[i] stands for
// scenes[i], and questionControllers_[i] with optionControllers_[i] for quiz[i]. A malformed entry
// still gets an empty editor, because skipping it would shift all later ones onto the wrong entry.
void ContentFactoryScreen::initializeControllers(const nlohmann::ordered_json& script) {
  clearControllers();
  for (const auto& scene : factoryList(script, "scenes")) {
    auto editor = std::make_unique<Gtk::TextView>();
    editor->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Framed by its scroller: the text keeps off the frame.
    TextFieldMargins::apply(*editor);
    editor->get_buffer()->set_text(factoryText(scene, "avatarText"));
    sceneControllers_.push_back(std::move(editor));
  }
  for (const auto& question : factoryList(script, "quiz")) {
    auto editor = std::make_unique<Gtk::Entry>();
    editor->set_text(factoryText(question, "text"));
    questionControllers_.push_back(std::move(editor));
    // One editor per option the question holds, and no more.
    std::vector<std::unique_ptr<Gtk::Entry>> options;
    // The question is const here, and operator[] on a const JSON object requires the key to exist,
    // so contains() has to come first.
    if (question.is_object() && question.contains("options") && question["options"].is_array()) {
      for (const auto& option : question["options"]) {
        auto field = std::make_unique<Gtk::Entry>();
        field->set_text(factoryOptionText(option));
        options.push_back(std::move(field));
      }
    }
    // Pushed even when empty: a question without options still needs its slot, since both question
    // lists are read with the same index.
    optionControllers_.push_back(std::move(options));
  }
  const auto& scenes = factoryList(script, "scenes");
  // A title already in the field is kept. Otherwise the first scene's title is proposed, or a
  // fixed one if that scene has none; with no scenes the field stays empty, and renderVideo()
  // refuses until something is typed.
  if (title_.get_text().empty() && !scenes.empty()) {
    std::string first = factoryText(scenes[0], "title");
    title_.set_text(first.empty() ? "Novo Curso Automatizado" : first);
  }
  editorsMade_ = true;
}

std::unique_ptr<Gtk::Widget> ContentFactoryScreen::build(ui::Rebuilder& rebuilder) {
  // Activating one radio switches off another in its group, and both emit the toggled signal. The
  // flag lets the handler tell these changes from a choice made by the user.
  building_ = true;
  // These pointers refer to managed widgets of the previous tree. They are cleared because the
  // next tree may not contain them: the pick button exists only on the idle document card, the
  // other two only in an editor that is not rendering.
  pick_ = reset_ = render_ = nullptr;
  selector_ = nullptr;
  radios_.clear();
  factoryDetach(title_);
  // The editors have to survive the tree that is being replaced, so they are taken out of it
  // before the new one is filled.
  for (auto& editor : sceneControllers_) factoryDetach(*editor);
  for (auto& editor : questionControllers_) factoryDetach(*editor);
  for (auto& options : optionControllers_) {
    for (auto& editor : options) factoryDetach(*editor);
  }

  // Outside a localization scope the texts fall back to Portuguese. Without a registered provider
  // the page consists of its header alone.
  const AppLocalizations* l10n = &lookupAppLocalizations(Locale("pt"));
  if (LocalizationScope::of(rebuilder)) l10n = &AppLocalizations::watch(rebuilder);
  ContentFactoryProvider* state = nullptr;
  if (ui::StateScope* scope = ui::StateScope::of(rebuilder); scope && scope->isRegistered<ContentFactoryProvider>()) {
    state = &rebuilder.watch<ContentFactoryProvider>();
  }

  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_border_width(16);
  column->pack_start(*buildHeader(*l10n), Gtk::PACK_SHRINK);
  if (state && state->script()) {
    // The provider outlives the page, so a newly opened page can find a script already held and
    // makes its editors here. Later builds reuse them; making them anew each time would throw away
    // text that has not yet been written to the script.
    if (!editorsMade_) initializeControllers(*state->script());
    column->pack_start(*buildEditor(*l10n, *state), Gtk::PACK_SHRINK);
  } else {
    // With the script gone, the existing editors no longer match anything; the next script gets
    // new ones.
    editorsMade_ = false;
    if (state) column->pack_start(*buildDocumentCard(*l10n, *state), Gtk::PACK_SHRINK);
  }
  column->show_all();
  building_ = false;
  return column;
}

Gtk::Widget* ContentFactoryScreen::buildHeader(const AppLocalizations& l10n) {
  auto* card = factoryCard();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("camera-video-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(28);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* title = factoryLabel(l10n.factoryHeaderTitle(), "label { font-size: 20px; font-weight: bold; }");
  title->set_hexpand(true);
  row->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*Gtk::make_managed<HelpTooltipWidget>("content_factory"), Gtk::PACK_SHRINK);
  card->pack_start(*row, Gtk::PACK_SHRINK);
  card->pack_start(*factoryLabel(l10n.factoryHeaderSubtitle(), "label { opacity: 0.75; }"), Gtk::PACK_SHRINK);
  return card;
}

Gtk::Widget* ContentFactoryScreen::buildDocumentCard(const AppLocalizations& l10n,
                                                     const ContentFactoryProvider& state) {
  auto* card = factoryCard(12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("document-send-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(48);
  card->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* prompt = factoryLabel(l10n.factoryDocumentPrompt(), "label { font-size: 16px; font-weight: bold; }");
  prompt->set_xalign(0.5);
  card->pack_start(*prompt, Gtk::PACK_SHRINK);
  auto* hint = factoryLabel(l10n.factoryDocumentHint(), "label { opacity: 0.7; }");
  hint->set_xalign(0.5);
  card->pack_start(*hint, Gtk::PACK_SHRINK);
  // While a document is processed the spinner takes the button's place and pick_ stays null, so no
  // second upload can be started from this card.
  if (state.isProcessing()) {
    auto* busy = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    auto* spinner = Gtk::make_managed<ActivitySpinner>(24);
    spinner->get_accessible()->set_name(l10n.factoryProcessing());
    busy->pack_start(*spinner, Gtk::PACK_SHRINK);
    auto* text = factoryLabel(l10n.factoryProcessing());
    text->set_xalign(0.5);
    busy->pack_start(*text, Gtk::PACK_SHRINK);
    card->pack_start(*busy, Gtk::PACK_SHRINK);
  } else {
    pick_ = factoryButton(l10n.factorySelectDocument(), "document-open-symbolic");
    pick_->set_halign(Gtk::ALIGN_CENTER);
    pick_->signal_clicked().connect([this] { handlePickFile(); });
    card->pack_start(*pick_, Gtk::PACK_SHRINK);
  }
  return card;
}

// Requires a held script, which build() checks before calling, and editors made from it. The tree
// is built around those editors, not the other way round.
Gtk::Widget* ContentFactoryScreen::buildEditor(const AppLocalizations& l10n, const ContentFactoryProvider& state) {
  const nlohmann::ordered_json& script = *state.script();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);

  auto* titleBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* titleLabel = factoryLabel(l10n.factoryTitleLabel(), "label { font-weight: bold; }");
  titleLabel->set_mnemonic_widget(title_);
  title_.set_placeholder_text(l10n.factoryTitleHint());
  title_.get_accessible()->set_name(l10n.factoryTitleLabel());
  titleBox->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  titleBox->pack_start(title_, Gtk::PACK_SHRINK);
  column->pack_start(*titleBox, Gtk::PACK_SHRINK);

  auto* presenterCard = factoryCard();
  // The choices are stored in the screen because the selector is made anew by every build and
  // starts from these two values. The wrapped callbacks do nothing once the page is gone.
  selector_ = Gtk::make_managed<AvatarSelectorWidget>(selectedAvatarId_, selectedVoiceStyle_,
                                                      lifetime_.wrap([this](const std::string& id) {
                                                        selectedAvatarId_ = id;
                                                        body_.markNeedsBuild();
                                                      }),
                                                      lifetime_.wrap([this](const std::string& key) {
                                                        selectedVoiceStyle_ = key;
                                                        body_.markNeedsBuild();
                                                      }));
  presenterCard->pack_start(*selector_, Gtk::PACK_SHRINK);
  column->pack_start(*presenterCard, Gtk::PACK_SHRINK);

  column->pack_start(*factoryLabel(l10n.factorySceneEditorLabel(), "label { font-weight: bold; }"), Gtk::PACK_SHRINK);
  const auto& scenes = factoryList(script, "scenes");
  // The editors set the number of cards, not the list in the script; a position the script no
  // longer has is shown with default heading parts.
  for (std::size_t i = 0; i < sceneControllers_.size(); ++i) {
    // The conditional yields a temporary, either a copy of the scene or a null value, and binding
    // it to a const reference keeps it alive for the whole pass of the loop.
    const nlohmann::ordered_json& scene = i < scenes.size() ? scenes[i] : nlohmann::ordered_json();
    // A scene without a number is numbered by its position.
    std::int64_t number = std::int64_t(i) + 1;
    if (scene.is_object() && scene.contains("sceneNumber") && scene["sceneNumber"].is_number()) {
      // The scene at position 0 starts as number 1; a "sceneNumber" of 7 replaces that, and 7.5 is
      // cut to 7.
      number = static_cast<std::int64_t>(scene["sceneNumber"].get<double>());
    }
    std::string sceneTitle = factoryText(scene, "title");
    if (sceneTitle.empty()) sceneTitle = "Cena";
    auto* card = factoryCard(8);
    const std::string heading =
        factoryFill(l10n.pattern(AppLocalizations::Message::factorySceneHeading), number, "title", sceneTitle);
    card->pack_start(*factoryLabel(heading, "label { font-weight: bold; }"), Gtk::PACK_SHRINK);
    auto* textLabel = factoryLabel(l10n.factoryPresenterTextLabel(), "label { font-size: 12px; opacity: 0.75; }");
    card->pack_start(*textLabel, Gtk::PACK_SHRINK);
    Gtk::TextView& editor = *sceneControllers_[i];
    // The visible label is the same for every scene, so the heading is added to tell the editors
    // apart by name.
    editor.get_accessible()->set_name(heading + " - " + l10n.factoryPresenterTextLabel());
    auto* frame = Gtk::make_managed<Gtk::ScrolledWindow>();
    // A wrapped text view asks for the width it was last laid out at; an
    // external sideways policy lets it narrow with the window again.
    frame->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
    // About four lines are visible; longer texts scroll.
    frame->set_min_content_height(80);
    frame->set_max_content_height(80);
    frame->set_shadow_type(Gtk::SHADOW_IN);
    frame->add(editor);
    card->pack_start(*frame, Gtk::PACK_SHRINK);
    const std::string suggestion = factoryText(scene, "slideSuggestion");
    card->pack_start(*factoryLabel(factoryFill(l10n.pattern(AppLocalizations::Message::factorySlideLine), 0,
                                               "suggestion", suggestion),
                                   "label { font-size: 12px; font-style: italic; opacity: 0.7; }"),
                     Gtk::PACK_SHRINK);
    column->pack_start(*card, Gtk::PACK_SHRINK);
  }

  auto* quizCard = factoryCard(12);
  quizCard->pack_start(*factoryLabel(l10n.factoryQuizHeading(), "label { font-size: 16px; font-weight: bold; }"),
                       Gtk::PACK_SHRINK);
  const auto& quiz = factoryList(script, "quiz");
  for (std::size_t i = 0; i < questionControllers_.size(); ++i) {
    quizCard->pack_start(*buildQuestion(l10n, i < quiz.size() ? quiz[i] : nlohmann::ordered_json(), i),
                         Gtk::PACK_SHRINK);
  }
  column->pack_start(*quizCard, Gtk::PACK_SHRINK);

  // During a render the spinner replaces both buttons, so neither a reset nor a second render can
  // be started here until the status changes.
  if (state.renderStatus() == ContentFactoryProvider::kRendering) {
    auto* busy = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    auto* spinner = Gtk::make_managed<ActivitySpinner>(20);
    spinner->get_accessible()->set_name(l10n.factorySending());
    busy->pack_start(*spinner, Gtk::PACK_SHRINK);
    busy->pack_start(*factoryLabel(l10n.factorySending()), Gtk::PACK_SHRINK);
    busy->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*busy, Gtk::PACK_SHRINK);
  } else {
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    reset_ = factoryButton(l10n.factoryReset(), "edit-clear-symbolic");
    reset_->signal_clicked().connect([this] { resetFactory(); });
    render_ = factoryButton(l10n.factoryRender(), "media-record-symbolic");
    ui::addWidgetCss(*render_, "button { background-image: none; background-color: #2196F3; color: white; }");
    render_->set_hexpand(true);
    render_->signal_clicked().connect([this] { handleRenderVideo(); });
    actions->pack_start(*reset_, Gtk::PACK_SHRINK);
    actions->pack_start(*render_, Gtk::PACK_EXPAND_WIDGET);
    column->pack_start(*actions, Gtk::PACK_SHRINK);
  }
  return column;
}

// Expects an index below the size of both question lists, and calls in ascending order from 0,
// because the radios are appended at the end and later looked up by question index.
Gtk::Widget* ContentFactoryScreen::buildQuestion(const AppLocalizations& l10n, const nlohmann::ordered_json& question,
                                                 std::size_t index) {
  auto* card = factoryCard(8);
  const std::string heading =
      factoryFill(l10n.pattern(AppLocalizations::Message::factoryQuestionHeading), std::int64_t(index) + 1);
  auto* headingLabel = factoryLabel(heading, "label { font-weight: bold; }");
  card->pack_start(*headingLabel, Gtk::PACK_SHRINK);
  Gtk::Entry& text = *questionControllers_[index];
  headingLabel->set_mnemonic_widget(text);
  text.get_accessible()->set_name(heading);
  card->pack_start(text, Gtk::PACK_SHRINK);
  card->pack_start(*factoryLabel(l10n.factoryOptionsLabel(), "label { font-size: 12px; opacity: 0.75; }"),
                   Gtk::PACK_SHRINK);

  // A missing or non-numeric index reads as 0 and marks the first option. A negative one, or one
  // past the last row, marks none of them.
  const std::int64_t correct = factoryCorrectIndex(question);
  auto& options = optionControllers_[index];
  std::vector<Gtk::RadioButton*> radios;
  // A hidden member of the group holds "no option is right" for an index
  // that points at none of the rows.
  auto* none = Gtk::make_managed<Gtk::RadioButton>();
  // build() ends with show_all() on the whole tree; without this the helper would appear as an
  // extra answer.
  none->set_no_show_all(true);
  none->get_accessible()->set_name("-");
  Gtk::RadioButton::Group group = none->get_group();
  card->pack_start(*none, Gtk::PACK_SHRINK);
  for (std::size_t position = 0; position < options.size(); ++position) {
    const bool isCorrect = correct >= 0 && std::size_t(correct) == position;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (isCorrect) ui::addWidgetCss(*row, "box { background-color: rgba(76,175,80,0.15); border-radius: 8px; }");
    auto* radio = Gtk::make_managed<Gtk::RadioButton>(group);
    // Set before the handler is connected, so this radio's initial state does not reach it.
    radio->set_active(isCorrect);
    radio->get_accessible()->set_name(
        factoryFill(l10n.pattern(AppLocalizations::Message::factoryCorrectOptionName), std::int64_t(position) + 1));
    radio->signal_toggled().connect([this, radio, index, position] {
      // A change of choice emits the signal twice, once for the radio going off and once for the
      // one coming on; only the latter carries the new answer.
      if (building_ || !radio->get_active()) return;
      chooseCorrectAnswer(index, position);
    });
    row->pack_start(*radio, Gtk::PACK_SHRINK);
    Gtk::Entry& field = *options[position];
    field.set_hexpand(true);
    field.get_accessible()->set_name(
        factoryFill(l10n.pattern(AppLocalizations::Message::factoryOptionName), std::int64_t(position) + 1));
    row->pack_start(field, Gtk::PACK_EXPAND_WIDGET);
    card->pack_start(*row, Gtk::PACK_SHRINK);
    radios.push_back(radio);
  }
  // Four options occupy rows 0 to 3, so an index of 4 or -1 selects the hidden member and leaves
  // the visible radios off.
  if (correct < 0 || std::size_t(correct) >= options.size()) none->set_active(true);
  radios_.push_back(std::move(radios));
  return card;
}

void ContentFactoryScreen::chooseCorrectAnswer(std::size_t question, std::size_t position) {
  ContentFactoryProvider* state = provider();
  if (!state || question >= questionControllers_.size()) return;
  std::vector<std::string> options;
  // updateQuizQuestion() replaces the whole question, so the current field texts are sent along
  // with the new index; otherwise unsaved typing would be missing from the script. Blank fields
  // are included, which keeps the position equal to the row.
  for (const auto& field : optionControllers_[question]) options.push_back(field->get_text());
  state->updateQuizQuestion(question, questionControllers_[question]->get_text(), std::move(options),
                            std::int64_t(position));
}

void ContentFactoryScreen::resetFactory() {
  // The provider notifies its listeners once its script is gone. The title is the page's own and
  // has to be cleared separately, while the chosen presenter and voice stay, unlike in
  // forgetSession().
  if (ContentFactoryProvider* state = provider()) state->reset();
  title_.set_text("");
}

void ContentFactoryScreen::handlePickFile() {
  // The flag holds from the opening of the dialog until the file is encoded, so further clicks in
  // that time start nothing.
  if (picking_) return;
  tasks_.spawn(pickFile());
}

async::Task<void> ContentFactoryScreen::pickFile() {
  if (!sl().isRegistered<services::FileChooser>()) co_return;
  // Set after the registration check: that early exit never clears the flag, and the button would
  // stay dead.
  picking_ = true;
  async::LifetimeToken::Weak alive = lifetime_.weak();
  std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
  services::OpenFileOptions options;
  options.title = "Selecionar Documento";
  // Endings in any case: the patterns spell each letter both ways.
  options.filters.push_back(
      {"PDF, PPTX, PPT, TXT", {"*.[pP][dD][fF]", "*.[pP][pP][tT][xX]", "*.[pP][pP][tT]", "*.[tT][xX][tT]"}, {}});
  std::optional<std::filesystem::path> path;
  try {
    // A failed dialog is logged and leaves the path empty, so it ends the same way as a cancelled
    // one.
    path = co_await chooser->openFile(std::move(options));
  } catch (const std::exception& e) {
    log::warning(std::string("Content factory: the open-file dialog failed: ") + e.what());
  }
  // The page may have been closed while the dialog was open, so the token is tested before
  // picking_ or any other member is used.
  if (!alive.alive()) co_return;
  if (!path) {
    picking_ = false;
    co_return;
  }
  const std::string mimeType = FactoryDocument::mediaTypeFor(*path);
  // The work captures its own copy of the path and no reference to the page, so it can finish even
  // if the page closes meanwhile.
  auto work = [file = *path] { return FactoryDocument::encode(file); };
  FactoryDocument::Encoded encoded = co_await async::offload(std::move(work));
  if (!alive.alive()) co_return;
  // Released before the outcome is looked at, so that every exit below leaves the button usable
  // again.
  picking_ = false;
  if (encoded.outcome == FactoryDocument::Outcome::TooLarge) {
    const AppLocalizations* l10n = AppLocalizations::of(*this);
    // The message reuses the hint shown on the document card.
    say(l10n ? l10n->factoryDocumentHint() : lookupAppLocalizations(Locale("pt")).factoryDocumentHint(), true);
    co_return;
  }
  if (encoded.outcome == FactoryDocument::Outcome::Unreadable) {
    log::warning("Content factory: the chosen document could not be read");
    co_return;
  }
  if (encoded.outcome != FactoryDocument::Outcome::Encoded) co_return;
  // Looked up after the awaits instead of being carried across them, since the scope around the
  // page may have changed in between.
  ContentFactoryProvider* state = provider();
  if (!state) co_return;
  std::function<void(bool)> done = lifetime_.wrap([this](bool generated) { onGenerated(generated); });
  async::detach(factoryRelay(state->uploadAndGenerateScript(std::move(encoded.base64), mimeType), std::move(done)));
}

void ContentFactoryScreen::onGenerated(bool generated) {
  ContentFactoryProvider* state = provider();
  if (!state || !ui::WidgetLifetime::pageShown(*this)) return;
  if (generated && state->script()) {
    // The provider notified its listeners before this callback, so a build may already have made
    // editors. They are made again from the current script regardless, and the requested build is
    // what puts the new ones into the layout.
    initializeControllers(*state->script());
    body_.markNeedsBuild();
  } else if (!generated) {
    say(state->errorMessage().value_or(""), false);
  }
}

void ContentFactoryScreen::handleRenderVideo() { tasks_.spawn(renderVideo()); }

// Checks the title, copies the scene texts into the script, checks every question, and only then
// writes the questions back and sends the script. The steps up to the send run without an await,
// so no other page event can come between the checks and the write.
async::Task<void> ContentFactoryScreen::renderVideo() {
  ContentFactoryProvider* state = provider();
  if (!state || !state->script()) co_return;
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  if (!l10n) l10n = &lookupAppLocalizations(Locale("pt"));
  // The trimmed title is the one that is sent, so a field holding nothing but blanks counts as
  // empty.
  const std::string title = text::trimBlanks(std::string(title_.get_text()));
  if (title.empty()) {
    say(l10n->factoryMissingTitle(), true);
    co_return;
  }
  // Typing in a scene editor does not change the script by itself; this is where it gets there.
  // Each update notifies listeners, but a resulting build reuses the editors, so the loop can go
  // on reading them.
  for (std::size_t i = 0; i < sceneControllers_.size(); ++i) {
    state->updateSceneText(i, factoryBufferText(*sceneControllers_[i]));
  }
  // Refers into the provider's script, so it is read only in the checking loop, before the
  // write-back replaces the questions. The right answers come from there because
  // chooseCorrectAnswer() stores each choice at once.
  const auto& quiz = factoryList(*state->script(), "quiz");
  std::vector<ContentFactoryProvider::RenderedOptions> rendered;
  for (std::size_t i = 0; i < questionControllers_.size(); ++i) {
    std::vector<std::string> options;
    for (const auto& field : optionControllers_[i]) options.push_back(field->get_text());
    // Fields "Yes", "", "" and "" leave a single option, and one such question is enough to stop
    // the whole render.
    auto question =
        ContentFactoryProvider::renderedOptions(options, i < quiz.size() ? factoryCorrectIndex(quiz[i]) : 0);
    // Checked before any question is written back: a refused render leaves
    // the editors as the admin left them.
    if (!question) {
      say(l10n->factoryTooFewOptions(), true);
      co_return;
    }
    rendered.push_back(std::move(*question));
  }
  // Any refusal has returned by now, so rendered holds exactly one entry per question, in the same
  // order.
  for (std::size_t i = 0; i < questionControllers_.size(); ++i) {
    state->updateQuizQuestion(i, questionControllers_[i]->get_text(), std::move(rendered[i].options),
                              rendered[i].correctIndex);
  }
  std::function<void(bool)> done = lifetime_.wrap([this](bool accepted) { onRendered(accepted); });
  async::detach(
      factoryRelay(state->startAvatarRendering(selectedAvatarId_, selectedVoiceStyle_, title), std::move(done)));
}

void ContentFactoryScreen::onRendered(bool accepted) {
  ContentFactoryProvider* state = provider();
  if (!state || !ui::WidgetLifetime::pageShown(*this)) return;
  if (accepted) {
    // The dialog belongs to the page and runs in its task scope, unlike the render request, which
    // has to outlast the page.
    tasks_.spawn(showSuccessDialog());
    return;
  }
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  if (!l10n) l10n = &lookupAppLocalizations(Locale("pt"));
  // The generic text covers a refusal for which the provider stored no message, such as a script
  // that was gone before the send.
  say(state->errorMessage().value_or(l10n->factoryRenderFailed()), false);
}

async::Task<void> ContentFactoryScreen::showSuccessDialog() {
  const AppLocalizations* l10n = AppLocalizations::of(*this);
  if (!l10n) l10n = &lookupAppLocalizations(Locale("pt"));
  async::LifetimeToken::Weak alive = lifetime_.weak();
  ui::DialogBuilder<bool> build = [this, l10n](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    panel->set_border_width(20);
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("document-open-recent-symbolic", Gtk::ICON_SIZE_DIALOG);
    heading->pack_start(*icon, Gtk::PACK_SHRINK);
    heading->pack_start(*factoryLabel(l10n->factoryDraftTitle(), "label { font-size: 18px; font-weight: bold; }"),
                        Gtk::PACK_SHRINK);
    panel->pack_start(*heading, Gtk::PACK_SHRINK);
    panel->pack_start(*factoryLabel(l10n->factoryDraftText()), Gtk::PACK_SHRINK);
    auto* note = factoryLabel(l10n->factoryDraftNote(), "label { font-size: 12px; }");
    auto* noteBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    ui::addWidgetCss(*noteBox, "box { background-color: rgba(255,193,7,0.15); border-radius: 8px; padding: 10px; }");
    noteBox->pack_start(*note, Gtk::PACK_SHRINK);
    panel->pack_start(*noteBox, Gtk::PACK_SHRINK);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    buttons->set_halign(Gtk::ALIGN_END);
    auto* close = factoryButton(l10n->factoryDialogClose());
    auto* curator = factoryButton(l10n->factoryDialogViewCurator());
    // The value true is what makes the code after the await reset the factory.
    close->signal_clicked().connect([handle] { handle.close(true); });
    curator->signal_clicked().connect([handle] { handle.close(true); });
    buttons->pack_start(*close, Gtk::PACK_SHRINK);
    buttons->pack_start(*curator, Gtk::PACK_SHRINK);
    panel->pack_start(*buttons, Gtk::PACK_SHRINK);
    dialogClose_ = close;
    dialogCurator_ = curator;
    // Kept so that closeSuccessDialog() can end the dialog from outside when the page closes or
    // the session changes.
    dialog_ = handle;
    panel->show_all();
    return panel;
  };
  std::optional<bool> closed = co_await ui::showDialog<bool>(*this, std::move(build));
  // The page's end also ends this dialog, so the await can return after the screen is gone;
  // nothing of it may be touched before this test.
  if (!alive.alive()) co_return;
  // The buttons go with the dialog, so the pointers are cleared together with its handle.
  dialogClose_ = dialogCurator_ = nullptr;
  dialog_.reset();
  // A click outside keeps the editor and its script.
  if (closed && *closed) resetFactory();
}

}  // namespace quorlen::app
