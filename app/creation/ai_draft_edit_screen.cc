/*
 * Lets a reviewer correct one AI draft and approve it for publishing. The constructor copies the
 * draft's questions into quizQuestions_, builds the two tabs and then has applyTexts() put in the
 * localized texts. Title and transcript live in their widgets until approval, while quiz edits are
 * written to quizQuestions_ as they happen; draft_ keeps the draft as it arrived. handleApprove()
 * checks the form, gathers a request body and starts a detached approval that comes back through
 * awaitApproval() to finishApproval(), which leaves the page on success. A session change closes
 * the page and blocks further approvals.
 */
#include "app/creation/ai_draft_edit_screen.h"

#include <cmath>
#include <utility>

#include <atkmm/object.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/text_field_margins.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ai_moderation_provider.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The title-bar fallback; the same in every language.
constexpr const char* kDraftUntitled = "Rascunho sem título";
// Minimum heights in pixels, passed to set_size_request(); larger content can still make the
// widgets taller.
constexpr int kDraftPublishHeight = 52;
constexpr int kDraftPreviewHeight = 160;

// A missing key and a value that is not a string both give an empty string, so an incomplete draft
// opens with blank fields. Without the type test get<std::string>() would throw.
std::string draftText(const nlohmann::ordered_json& record, const char* key) {
  auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void styleDraftLabel(Gtk::Label& label, const std::string& css) {
  label.set_xalign(0);
  if (!css.empty()) ui::addWidgetCss(label, css);
}

// The radio buttons' shared look: the correct option's row is tinted.
void styleDraftOptionRow(Gtk::Box& row, bool correct) {
  // Called with either value: markCorrect() runs over all rows, so the class must also come off
  // the row that was correct before.
  auto style = row.get_style_context();
  if (correct)
    style->add_class("draft-option-correct");
  else
    style->remove_class("draft-option-correct");
}

}  // namespace

// The order matters. The questions must be copied before buildQuizTab() makes an editor for each,
// and the widgets must exist before the localized texts are applied, because applyTexts() writes
// to them and ends by updating the spinner in the publish button.
AiDraftEditScreen::AiDraftEditScreen(nlohmann::ordered_json draft, std::shared_ptr<AiModerationProvider> moderation)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), draft_(std::move(draft)), moderation_(std::move(moderation)) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("ai-draft-edit-screen");
  // A quiz that is missing or not an array leaves quizQuestions_ empty, and the quiz tab then
  // shows a notice. From here on the number of questions does not change, which lets the handlers
  // find theirs by index.
  if (auto quiz = draft_.find("quiz"); quiz != draft_.end() && quiz->is_array()) {
    for (const auto& question : *quiz) quizQuestions_.push_back(question);
  }

  // Title bar: it keeps the title the draft arrived with, whatever is typed.
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.signal_clicked().connect([this] { leavePage(); });
  titleRow_.set_margin_start(4);
  titleRow_.set_margin_end(8);
  titleRow_.set_margin_top(4);
  titleRow_.set_margin_bottom(4);
  titleRow_.pack_start(back_, Gtk::PACK_SHRINK);
  ui::ShortenedText::ellipsize(titleBar_);
  titleBar_.set_lines(1);
  styleDraftLabel(titleBar_, "label { font-weight: bold; font-size: larger; }");
  titleRow_.pack_start(titleBar_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(titleRow_, Gtk::PACK_SHRINK);

  auto* metadataTab = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* metadataIcon = Gtk::make_managed<Gtk::Image>();
  metadataIcon->set_from_icon_name("camera-video-symbolic", Gtk::ICON_SIZE_MENU);
  metadataTab->pack_start(*metadataIcon, Gtk::PACK_SHRINK);
  metadataTab->pack_start(metadataTab_, Gtk::PACK_SHRINK);
  // Tab labels are internal children of the notebook, so the page's own show_all() does not reach
  // them and they are shown here.
  metadataTab->show_all();
  auto* quizTab = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* quizIcon = Gtk::make_managed<Gtk::Image>();
  quizIcon->set_from_icon_name("view-list-bullet-symbolic", Gtk::ICON_SIZE_MENU);
  quizTab->pack_start(*quizIcon, Gtk::PACK_SHRINK);
  quizTab->pack_start(quizTab_, Gtk::PACK_SHRINK);
  quizTab->show_all();
  tabs_.append_page(*buildMetadataTab(), *metadataTab);
  tabs_.append_page(*buildQuizTab(), *quizTab);
  tabs_.set_vexpand(true);
  pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);

  // Bottom bar: one full-width button.
  publishIcon_.set_from_icon_name("document-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  publishContent_.set_halign(Gtk::ALIGN_CENTER);
  publishContent_.pack_start(publishIcon_, Gtk::PACK_SHRINK);
  auto* spinner = Gtk::make_managed<ActivitySpinner>(16);
  // Keeps the page's show_all() from revealing the spinner; updatePublishButton() decides when it
  // is visible.
  spinner->set_no_show_all(true);
  publishSpinner_ = spinner;
  publishContent_.pack_start(*spinner, Gtk::PACK_SHRINK);
  publishContent_.pack_start(publishText_, Gtk::PACK_SHRINK);
  publish_.add(publishContent_);
  publish_.set_size_request(-1, kDraftPublishHeight);
  publish_.set_margin_start(16);
  publish_.set_margin_end(16);
  publish_.set_margin_top(8);
  publish_.set_margin_bottom(12);
  ui::addWidgetCss(publish_, "button { background-image: none; background-color: " + ui::colors::purple.css() +
                                 "; color: white; font-weight: bold; }");
  publish_.signal_clicked().connect([this] { handleApprove(); });
  pack_start(publish_, Gtk::PACK_SHRINK);

  ui::addWidgetCss(*this, "box.draft-option-correct { background-color: " + ui::colors::purple.withOpacity(0.08).css() +
                              "; border: 1px solid " + ui::colors::purple.css() + "; border-radius: 8px; }");
  // The callback ignores the localizations it is handed, since applyTexts() looks them up through
  // texts().
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { applyTexts(); });
  show_all();
  // The draft belongs to the session it was listed in: another user or tenant
  // must not approve it with their own token.
  if (sl().isRegistered<services::AuthService>()) {
    ui::WidgetLifetime::listen(*this, sl().get<services::AuthService>()->sessionChanges(), [this] {
      // Set before leaving, so a click that still reaches the publish button is turned away by
      // handleApprove().
      sessionEnded_ = true;
      leavePage();
    });
  }
}

AiDraftEditScreen::~AiDraftEditScreen() = default;

// Does nothing when the page is not inside a route. The back button, a session change and a
// successful approval all end here.
void AiDraftEditScreen::leavePage() {
  if (ui::Route* route = ui::Route::of(*this)) route->leave();
}

// Portuguese texts stand in when no localizations are installed around the page, so callers can
// use the reference without a test.
const AppLocalizations& AiDraftEditScreen::texts() const {
  const AppLocalizations* installed = AppLocalizations::of(*this);
  return installed ? *installed : lookupAppLocalizations(Locale("pt"));
}

// Gives the position of the option to mark as correct, or kNoOption when the stored index points
// outside the list. A missing or non-numeric index counts as 0, so the first option is marked.
// With four options, 2 gives 2, 2.7 is cut to 2, and 4 or -1 gives kNoOption. With no options, a
// numeric index gives kNoOption.
std::size_t AiDraftEditScreen::correctIndex(std::size_t question) const {
  if (question >= quizQuestions_.size()) return 0;
  const auto& record = quizQuestions_[question];
  auto index = record.find("correctIndex");
  if (index == record.end() || !index->is_number()) return 0;
  const auto options = record.find("options");
  const std::size_t count = options != record.end() && options->is_array() ? options->size() : 0;
  const double value = std::trunc(index->get<double>());
  // Checked as a double: converting one outside the range of size_t is undefined.
  if (!(value >= 0 && value < static_cast<double>(count))) return kNoOption;
  return static_cast<std::size_t>(value);
}

// ---- Tabs -------------------------------------------------------------------------

Gtk::Widget* AiDraftEditScreen::buildMetadataTab() {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Sideways scrolling is off, so the column follows the window's width and the long texts wrap
  // inside it.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_border_width(16);

  auto* notice = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  notice->set_name("draft-notice");
  // A purple tint of 8 % could not be told from the dark page.
  ui::addWidgetCss(*notice, "box#draft-notice { padding: 12px; border-radius: 8px; background-color: " +
                                ui::colors::purple.withOpacity(0.15).css() + "; }");
  auto* robot = Gtk::make_managed<Gtk::Image>();
  robot->set_from_icon_name("applications-science-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  ui::addWidgetCss(*robot, "image { color: " + ui::colors::purple.css() + "; }");
  notice->pack_start(*robot, Gtk::PACK_SHRINK);
  notice_.set_line_wrap(true);
  styleDraftLabel(notice_, "label { font-size: smaller; }");
  notice->pack_start(notice_, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*notice, Gtk::PACK_SHRINK);

  styleDraftLabel(titleLabel_, "label { font-weight: bold; }");
  titleLabel_.set_margin_top(12);
  titleLabel_.set_mnemonic_widget(title_);
  column->pack_start(titleLabel_, Gtk::PACK_SHRINK);
  // A draft without a title leaves the field empty with its hint showing. The title bar's fallback
  // is not put here, so it cannot be published as if it were typed; handleApprove() asks for a
  // title instead.
  title_.set_text(ui::PlainText::sanitize(draftText(draft_, "titulo")));
  column->pack_start(title_, Gtk::PACK_SHRINK);

  styleDraftLabel(transcriptLabel_, "label { font-weight: bold; }");
  transcriptLabel_.set_margin_top(12);
  transcriptLabel_.set_mnemonic_widget(transcript_);
  column->pack_start(transcriptLabel_, Gtk::PACK_SHRINK);
  transcript_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  transcript_.set_accepts_tab(false);
  // The frame is the scroller's: the text keeps off it.
  TextFieldMargins::apply(transcript_);
  // No change handler is attached to this buffer or to title_, because handleApprove() reads both
  // when it runs. The quiz fields differ: they write back while the user types.
  transcript_.get_buffer()->set_text(ui::PlainText::sanitize(draftText(draft_, "transcript")));
  // A wrapped text view asks for the width it was last laid out at; an
  // external sideways policy lets it narrow with the window again.
  transcriptFrame_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  transcriptFrame_.set_shadow_type(Gtk::SHADOW_IN);
  // Ten lines of text.
  transcriptFrame_.set_size_request(-1, 200);
  transcriptFrame_.add(transcript_);
  column->pack_start(transcriptFrame_, Gtk::PACK_SHRINK);

  // The rendered video is only named here, never played.
  auto* preview = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  preview->set_name("draft-preview");
  preview->set_size_request(-1, kDraftPreviewHeight);
  preview->set_margin_top(16);
  ui::addWidgetCss(*preview, "box#draft-preview { padding: 16px; border-radius: 12px; background-color: #111827; }");
  auto* play = Gtk::make_managed<Gtk::Image>();
  play->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_DIALOG);
  // The icon and the url line both expand, one aligned to the bottom and the other to the top of
  // its share, so the three parts sit together in the middle of the box.
  play->set_valign(Gtk::ALIGN_END);
  play->set_vexpand(true);
  ui::addWidgetCss(*play, "image { color: white; }");
  preview->pack_start(*play, Gtk::PACK_EXPAND_WIDGET);
  previewLabel_.set_justify(Gtk::JUSTIFY_CENTER);
  ui::addWidgetCss(previewLabel_, "label { color: white; }");
  preview->pack_start(previewLabel_, Gtk::PACK_SHRINK);
  ui::PlainText::set(previewUrl_, draftText(draft_, "url"));
  ui::ShortenedText::ellipsize(previewUrl_);
  previewUrl_.set_lines(1);
  previewUrl_.set_valign(Gtk::ALIGN_START);
  previewUrl_.set_vexpand(true);
  ui::addWidgetCss(previewUrl_, "label { color: alpha(white, 0.6); font-size: smaller; }");
  preview->pack_start(previewUrl_, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*preview, Gtk::PACK_SHRINK);

  scroller->add(*column);
  return scroller;
}

// Returns either a centred notice or a scrolling list of question cards. In the list, editors_[q]
// belongs to quizQuestions_[q], and the handlers depend on that match because they capture
// positions, not pointers.
Gtk::Widget* AiDraftEditScreen::buildQuizTab() {
  if (quizQuestions_.empty()) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_halign(Gtk::ALIGN_CENTER);
    box->set_valign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("view-list-bullet-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_opacity(0.5);
    box->pack_start(*icon, Gtk::PACK_SHRINK);
    // Made in this branch alone, so applyTexts(), which sets its text, has to test the pointer.
    noQuiz_ = Gtk::make_managed<Gtk::Label>();
    noQuiz_->set_justify(Gtk::JUSTIFY_CENTER);
    box->pack_start(*noQuiz_, Gtk::PACK_SHRINK);
    return box;
  }

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  list->set_border_width(16);
  for (std::size_t q = 0; q < quizQuestions_.size(); ++q) {
    // Held by pointer, so the widgets inside keep their address when editors_ grows.
    auto editor = std::make_unique<QuestionEditor>();
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    card->set_name("draft-question");
    ui::addWidgetCss(*card,
                     "box#draft-question { padding: 16px; border-radius: 12px; background-color: @theme_base_color;"
                     " border: 1px solid alpha(@theme_fg_color, 0.12); }");
    styleDraftLabel(editor->header, "label { font-weight: bold; color: " + ui::colors::purple.css() + "; }");
    card->pack_start(editor->header, Gtk::PACK_SHRINK);
    // Filled before the handler is connected. editors_[q] does not exist yet at this point, so a
    // change signal from this call would index past the end.
    editor->text.set_text(ui::PlainText::sanitize(draftText(quizQuestions_[q], "text")));
    editor->text.signal_changed().connect(
        [this, q] { quizQuestions_[q]["text"] = editors_[q]->text.get_text().raw(); });
    card->pack_start(editor->text, Gtk::PACK_SHRINK);
    styleDraftLabel(editor->optionsLabel, "label { font-size: smaller; opacity: 0.7; }");
    card->pack_start(editor->optionsLabel, Gtk::PACK_SHRINK);

    // The iterator points into the question's record, so the record must not change while the rows
    // are built from it. An options value that is missing or not an array gives no rows.
    const auto options = quizQuestions_[q].find("options");
    const std::size_t count = options != quizQuestions_[q].end() && options->is_array() ? options->size() : 0;
    const std::size_t correct = correctIndex(q);
    // A hidden member of the group stands for "no option chosen" (a correct
    // index that points at none of the options).
    auto none = std::make_unique<Gtk::RadioButton>(editor->group);
    none->set_no_show_all(true);
    // A radio group has one active member. Starting with the hidden one means no visible option
    // looks chosen unless the loop below activates it.
    none->set_active(true);
    for (std::size_t o = 0; o < count; ++o) {
      auto row = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      row->set_border_width(4);
      auto radio = std::make_unique<Gtk::RadioButton>(editor->group);
      auto entry = std::make_unique<Gtk::Entry>();
      const auto& option = (*options)[o];
      entry->set_text(ui::PlainText::sanitize(option.is_string() ? option.get<std::string>() : std::string()));
      // Activating one radio turns the others in the group off, the hidden one included. kNoOption
      // equals none of these positions, so the hidden one then stays active.
      if (o == correct) radio->set_active(true);
      styleDraftOptionRow(*row, o == correct);
      row->pack_start(*radio, Gtk::PACK_SHRINK);
      row->pack_start(*entry, Gtk::PACK_EXPAND_WIDGET);
      card->pack_start(*row, Gtk::PACK_SHRINK);
      editor->rows.push_back(std::move(row));
      editor->radios.push_back(std::move(radio));
      editor->options.push_back(std::move(entry));
    }
    // Appended last, so rows, radios and options keep the same index for an option. With three
    // options, radios has four members and the hidden one is at index 3, so loops over radios must
    // stop at the option count.
    editor->radios.push_back(std::move(none));
    // Connected in a second loop, after the initial choice and texts are set. Otherwise filling
    // the form would run handlers that look for an editor not yet stored.
    for (std::size_t o = 0; o < count; ++o) {
      editor->radios[o]->signal_toggled().connect([this, q, o] {
        // Choosing another option emits toggled twice, once from the radio switched off and once
        // from the one switched on; the former must not store its index.
        if (!editors_[q]->radios[o]->get_active()) return;
        // Stored before markCorrect(), which reads the index back through correctIndex().
        quizQuestions_[q]["correctIndex"] = o;
        markCorrect(q);
      });
      editor->options[o]->signal_changed().connect([this, q, o] {
        // A new list with only this entry replaced.
        nlohmann::ordered_json options = quizQuestions_[q]["options"];
        // o is below the option count measured when the rows were built, and these handlers
        // replace entries without changing the length of the list.
        options[o] = editors_[q]->options[o]->get_text().raw();
        quizQuestions_[q]["options"] = std::move(options);
      });
    }
    list->pack_start(*card, Gtk::PACK_SHRINK);
    editors_.push_back(std::move(editor));
  }
  scroller->add(*list);
  return scroller;
}

// Sets the tint on all rows instead of tracking the previous choice. With three options and the
// index moving from 0 to 2, rows 0 and 1 end without the class and row 2 gets it. For kNoOption no
// row is tinted.
void AiDraftEditScreen::markCorrect(std::size_t question) {
  const std::size_t correct = correctIndex(question);
  auto& rows = editors_[question]->rows;
  for (std::size_t o = 0; o < rows.size(); ++o) styleDraftOptionRow(*rows[o], o == correct);
}

// ---- Texts ------------------------------------------------------------------------

void AiDraftEditScreen::applyTexts() {
  // Sets labels, hints and accessible names and leaves typed content alone, so it can run again
  // without losing edits.
  const AppLocalizations& l10n = texts();
  const auto arrived = draft_.find("titulo");
  const std::string title =
      arrived != draft_.end() && arrived->is_string() ? arrived->get<std::string>() : kDraftUntitled;
  ui::PlainText::set(titleBar_, std::string(l10n.draftTitlePrefix()) + title);
  back_.set_tooltip_text(l10n.draftBack());
  back_.get_accessible()->set_name(l10n.draftBack());
  metadataTab_.set_text(l10n.draftMetadataTab());
  quizTab_.set_text(l10n.draftQuizTab());
  notice_.set_text(l10n.draftNotice());
  titleLabel_.set_text(l10n.draftTitleLabel());
  title_.set_placeholder_text(l10n.draftTitleHint());
  title_.get_accessible()->set_name(l10n.draftTitleLabel());
  transcriptLabel_.set_text(l10n.draftTranscriptLabel());
  transcript_.set_tooltip_text(l10n.draftTranscriptHint());
  transcript_.get_accessible()->set_name(l10n.draftTranscriptLabel());
  transcript_.get_accessible()->set_description(l10n.draftTranscriptHint());
  previewLabel_.set_text(l10n.draftPreview());
  if (noQuiz_) noQuiz_->set_text(l10n.draftNoQuiz());
  for (std::size_t q = 0; q < editors_.size(); ++q) {
    QuestionEditor& editor = *editors_[q];
    const std::string header = std::string(l10n.draftQuestion()) + std::to_string(q + 1);
    editor.header.set_text(header);
    editor.text.get_accessible()->set_name(header);
    editor.optionsLabel.set_text(l10n.draftOptionsLabel());
    for (std::size_t o = 0; o < editor.options.size(); ++o) {
      // For the second option of the first question the name ends in "1, 2", counting from one.
      // The entry and its radio share it. The loop stops at options.size(), which leaves out the
      // hidden radio.
      const std::string name = header + ", " + std::to_string(o + 1);
      editor.options[o]->get_accessible()->set_name(name);
      editor.radios[o]->get_accessible()->set_name(name);
    }
  }
  updatePublishButton();
}

// Brings the whole button in line with publishing_: text, accessible name, sensitivity, and icon
// or spinner. It must be called after a change of that flag, or the button shows the old state.
void AiDraftEditScreen::updatePublishButton() {
  const AppLocalizations& l10n = texts();
  const char* text = publishing_ ? l10n.draftPublishing() : l10n.draftPublish();
  publishText_.set_text(text);
  publish_.get_accessible()->set_name(text);
  publish_.set_sensitive(!publishing_);
  publishIcon_.set_visible(!publishing_);
  // The constructor stores an ActivitySpinner in publishSpinner_, which makes this cast valid. It
  // must do so before the first call.
  auto* spinner = static_cast<ActivitySpinner*>(publishSpinner_);
  spinner->set_visible(publishing_);
  if (publishing_)
    spinner->start();
  else
    spinner->stop();
}

// ---- Publishing -------------------------------------------------------------------

void AiDraftEditScreen::handleApprove() {
  // publishing_ stops a second request while one is under way; sessionEnded_ stops an approval
  // after the session has changed.
  if (publishing_ || sessionEnded_) return;
  const AppLocalizations& l10n = texts();
  // A title of nothing but blanks counts as empty and is refused, while an empty transcript is
  // sent as it is. The checks come before publishing_ is set, so a refused form leaves the button
  // usable.
  const std::string title = text::trimBlanks(title_.get_text().raw());
  if (title.empty()) {
    ui::SnackBar::show(*this, l10n.draftTitleEmpty(), ui::colors::orange);
    return;
  }
  // What goes back is what the page shows: the marked option as a whole
  // number (also the first one shown for a question without an index).
  std::vector<nlohmann::ordered_json> questions = quizQuestions_;
  // Works on the copy, so a refusal halfway leaves quizQuestions_ untouched. A stored 1.0 goes
  // back as 1, and a missing index as 0.
  for (std::size_t q = 0; q < questions.size(); ++q) {
    const auto options = questions[q].find("options");
    // A question without options has nothing to mark and goes back as it is.
    if (options == questions[q].end() || !options->is_array() || options->empty()) continue;
    const std::size_t correct = correctIndex(q);
    // One question without a valid choice stops the whole approval.
    if (correct == kNoOption) {
      ui::SnackBar::show(*this, l10n.draftNoCorrect(), ui::colors::orange);
      return;
    }
    questions[q]["correctIndex"] = static_cast<std::int64_t>(correct);
  }
  // The holder handed over at construction comes first; the scope is a fallback for a page created
  // without one. If neither gives a holder, the method ends before the button is disabled.
  std::shared_ptr<AiModerationProvider> moderation = moderation_;
  if (!moderation) {
    ui::StateScope* scope = ui::StateScope::of(*this);
    if (scope && scope->isRegistered<AiModerationProvider>()) moderation = scope->getShared<AiModerationProvider>();
  }
  if (!moderation) return;
  // Set before the request starts, so the button is already disabled while the approval is under
  // way.
  publishing_ = true;
  updatePublishButton();

  nlohmann::ordered_json body;
  body["titulo"] = title;
  body["transcript"] = text::trimBlanks(transcript_.get_buffer()->get_text().raw());
  // The questions arrived under "quiz" but go back under "quizQuestions". Without questions the
  // key is left out.
  if (!questions.empty()) body["quizQuestions"] = std::move(questions);
  // Taken from the draft as it arrived, so edits to the form cannot change which draft is
  // approved.
  std::string draftId = AiModerationProvider::draftId(draft_);
  // Not the page's task: an approval the backend received is not taken back
  // by leaving the page.
  async::detach(awaitApproval(moderation->approveDraft(std::move(draftId), std::move(body)), lifetime_.weak(), this));
}

// Static, with its arguments kept by value in the coroutine's frame, because the page can be
// destroyed during the wait. The approval then still finishes, but nothing is reported.
async::Task<void> AiDraftEditScreen::awaitApproval(async::Task<bool> approving, async::LifetimeToken::Weak page,
                                                   AiDraftEditScreen* self) {
  const bool approved = co_await approving;
  if (page.alive()) self->finishApproval(approved);
}

void AiDraftEditScreen::finishApproval(bool approved) {
  if (!ui::WidgetLifetime::pageShown(*this)) return;
  // Reset for both outcomes, so a failed approval can be tried again with the edits still in the
  // form.
  publishing_ = false;
  updatePublishButton();
  const AppLocalizations& l10n = texts();
  if (!approved) {
    ui::SnackBar::show(*this, l10n.draftApproveFailed(), ui::colors::red);
    return;
  }
  // Shown before leaving, since show() is given this page as its starting point.
  ui::SnackBar::show(*this, l10n.draftApproved(), ui::colors::green);
  leavePage();
}

}  // namespace quorlen::app
