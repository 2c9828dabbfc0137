/*
 * Builds the form in which a manager approves or rejects a learner's practical work, and hands the
 * answer back to a waiting coroutine. The static ask() gathers the texts and the messenger from
 * the calling widget and opens the dialog; its task ends with the verdict, or with nothing after a
 * cancel. Both tiles go through choose(), which keeps approve_ and the two toggle states in step.
 * confirm() reads approve_ and the notes, and closes the dialog through the handle only when they
 * make a complete answer.
 */
#include "app/console_content/ojt_evaluation_dialog.h"

#include <atk/atk.h>
#include <atkmm/object.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/console/console_language.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

constexpr ui::Color kOjtRedAccent(0xFFFF5252);

// The caller passes bare declarations such as "font-weight: bold;", and the label rule is wrapped
// around them here. An empty string adds no style at all. The label is managed, so the container
// it is packed into owns it.
Gtk::Label* ojtDialogLabel(const std::string& text, const std::string& css = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

// The automation key: the widget's name and its accessible id.
void keyOjtControl(Gtk::Widget& widget, const char* key) {
  widget.set_name(key);
  atk_object_set_accessible_id(widget.get_accessible()->gobj(), key);
}

// chosenCss is placed inside the button:checked rule, so it takes effect only while the tile is
// active. It must hold declarations only, since the closing brace is added here. The background
// image is switched off because a theme's button image would be drawn over the background colour.
void styleOjtTile(Gtk::ToggleButton& tile, const char* icon, const std::string& label, const char* chosenCss) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  box->pack_start(*image, Gtk::PACK_SHRINK);
  box->pack_start(*ojtDialogLabel(label), Gtk::PACK_SHRINK);
  tile.add(*box);
  tile.get_accessible()->set_name(label);
  // The scheme's own ink: the dialog is light or dark with the scheme.
  ui::addWidgetCss(tile, std::string("button { background-image: none; background-color: transparent; border: 1px "
                                     "solid alpha(@on_surface, 0.12); border-radius: 12px; padding: 12px; color: "
                                     "alpha(@on_surface, 0.6); } button:checked { color: @on_surface; ") +
                             chosenCss + " }");
}

}  // namespace

OjtEvaluationDialog::OjtEvaluationDialog(const AppLocalizations& texts, const std::string& learner,
                                         const std::string& track, ui::DialogHandle<Verdict> handle,
                                         ui::Messenger* messenger)
    : ui::DialogBox(Gtk::ORIENTATION_VERTICAL, 12, 440),
      texts_(texts),
      handle_(std::move(handle)),
      messenger_(messenger),
      notes_(texts.ojtNotesHint(), 3),
      cancel_(texts.modCancel()),
      confirm_(texts.ojtConfirm()) {
  // The labels take their texts once, while the dialog is being built. Only confirm() goes back to
  // texts_ later, so the localizations object must live as long as the dialog.
  set_border_width(20);
  pack_start(*ojtDialogLabel(texts.ojtDialogTitle(), "font-weight: bold; font-size: 18px;"), Gtk::PACK_SHRINK);
  pack_start(*ojtDialogLabel(texts.ojtCollaborator() + learner + "\n" + texts.ojtTrack() + track), Gtk::PACK_SHRINK);
  auto* info = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  ui::addWidgetCss(*info, "box { border: 1px solid alpha(@on_surface, 0.15); border-radius: 10px; padding: 10px; }");
  auto* school = Gtk::make_managed<Gtk::Image>();
  school->set_from_icon_name("accessories-dictionary-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  info->pack_start(*school, Gtk::PACK_SHRINK);
  auto* infoText = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  infoText->pack_start(*ojtDialogLabel("Status da Teoria: 100% Concluída (Vídeos & Quizzes)",
                                       "color: " + ui::inkCss("#4CAF50") + "; font-weight: bold;"),
                       Gtk::PACK_SHRINK);
  infoText->pack_start(
      *ojtDialogLabel("O colaborador cumpriu todos os módulos teóricos e avaliações online. Selecione \"Aprovar\" "
                      "apenas se você já acompanhou a execução prática presencial no posto de trabalho.",
                      "font-size: 12px; opacity: 0.8;"),
      Gtk::PACK_SHRINK);
  info->pack_start(*infoText, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*info, Gtk::PACK_SHRINK);

  pack_start(*ojtDialogLabel(texts.ojtResult(), "font-weight: bold;"), Gtk::PACK_SHRINK);
  auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Gives both tiles the same width, however long their labels are.
  tiles->set_homogeneous(true);
  styleOjtTile(approveTile_, "emblem-ok-symbolic", texts.ojtApprove(),
               "background-color: rgba(76,175,80,0.15); border-color: #69F0AE;");
  styleOjtTile(rejectTile_, "process-stop-symbolic", texts.ojtReject(),
               "background-color: rgba(244,67,54,0.15); border-color: #FF5252;");
  keyOjtControl(approveTile_, "radio_approve");
  keyOjtControl(rejectTile_, "radio_reject");
  // A click on the tile already chosen turns it off first. This handler then calls choose(true),
  // which turns it on again, so a click can't leave both tiles off. The handler of the other tile
  // mirrors this.
  approveTile_.signal_toggled().connect([this] {
    if (!syncing_) choose(true);
  });
  rejectTile_.signal_toggled().connect([this] {
    if (!syncing_) choose(false);
  });
  tiles->pack_start(approveTile_, Gtk::PACK_EXPAND_WIDGET);
  tiles->pack_start(rejectTile_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*tiles, Gtk::PACK_SHRINK);

  auto* notesLabel = ojtDialogLabel(texts.ojtNotes(), "font-weight: bold;");
  // Ties the label to the field, so that a mnemonic in the label moves the focus to the notes.
  notesLabel->set_mnemonic_widget(notes_);
  pack_start(*notesLabel, Gtk::PACK_SHRINK);
  keyOjtControl(notes_, "txt_ojt_notes");
  notes_.get_accessible()->set_name(texts.ojtNotes());
  ui::addWidgetCss(notes_, "textview { border: 1px solid alpha(@on_surface, 0.15); border-radius: 8px; }");
  pack_start(notes_, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  cancel_.get_accessible()->set_name(texts.modCancel());
  // Dismissing gives no verdict, which the caller of ask() tells apart from a rejection.
  cancel_.signal_clicked().connect([this] { handle_.dismiss(); });
  keyOjtControl(confirm_, "btn_confirm_eval");
  confirm_.get_accessible()->set_name(texts.ojtConfirm());
  confirm_.signal_clicked().connect([this] { confirm(); });
  buttons->pack_start(cancel_, Gtk::PACK_SHRINK);
  buttons->pack_start(confirm_, Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  // Runs after the handlers are connected; syncing_ keeps them quiet while the first choice is
  // shown on the tiles.
  choose(true);
}

// Also callable from outside, with the same result as a click on a tile. approve_ is the value
// that counts; the tiles only show it.
void OjtEvaluationDialog::choose(bool approve) {
  approve_ = approve;
  // set_active() emits toggled when the state changes, and the handlers would call choose() again
  // from inside itself. Choosing reject turns the approve tile off, for instance, and its handler
  // would answer with choose(true).
  syncing_ = true;
  approveTile_.set_active(approve);
  rejectTile_.set_active(!approve);
  syncing_ = false;
}

void OjtEvaluationDialog::confirm() {
  // Trimmed before the test, so notes made of blanks count as empty.
  std::string notes = text::trimBlanks(notes_.text());
  // The dialog stays open and keeps what was typed. Without a messenger the rejection is still
  // held back, but no message appears. An approval passes with empty notes.
  if (!approve_ && notes.empty()) {
    if (messenger_) messenger_->showSnackBar(ui::SnackBar{texts_.ojtNeedNotes(), kOjtRedAccent});
    return;
  }
  handle_.close(Verdict{approve_, std::move(notes)});
}

// The names are taken by value because the builder keeps them until it makes the dialog. The texts
// and the messenger are kept as bare pointers, so both must outlive the dialog; the messenger may
// be null.
async::Task<std::optional<OjtEvaluationDialog::Verdict>> OjtEvaluationDialog::ask(const Gtk::Widget& context,
                                                                                  std::string learner,
                                                                                  std::string track) {
  const AppLocalizations* texts = &ConsoleLanguage::of(context);
  ui::Messenger* messenger = ui::Messenger::of(context);
  ui::DialogBuilder<Verdict> builder = [texts, messenger, learner = std::move(learner), track = std::move(track)](
                                           ui::DialogHandle<Verdict> handle) -> std::unique_ptr<Gtk::Widget> {
    // The names are passed as references, which is enough, since the constructor copies them into
    // labels and doesn't keep them.
    return std::make_unique<OjtEvaluationDialog>(*texts, learner, track, std::move(handle), messenger);
  };
  return ui::showDialog<Verdict>(context, std::move(builder));
}

}  // namespace quorlen::app
