/*
 * Builds the report form of one video and sends the chosen reason to the interaction service.
 * Choosing a reason stores its label and enables the send button; a click then starts a coroutine
 * that posts the report and closes the sheet through its dialog handle. The handle may already be
 * closed when the reply arrives, so it is asked before each use after the wait.
 */
#include "app/feed/report_sheet.h"

#include <exception>
#include <utility>

#include <gtkmm/cssprovider.h>

#include "app/core/locator/service_locator.h"
#include "app/feed/interaction_service.h"
#include "platform/ui/messenger/snack_bar.h"

namespace quorlen::app {
namespace {

// A provider added to a widget's own style context applies to that widget alone, so the "*" rules
// do not put the sheet's border and padding on its children.
void styleReport(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

const std::array<const char*, 6>& ReportSheet::reasons() {
  static const std::array<const char*, 6> all = {"Conteúdo Inapropriado", "Spam ou Fraude", "Assédio ou Bullying",
                                                 "Direitos Autorais",     "Desinformação",  "Outros"};
  return all;
}

ReportSheet::ReportSheet(std::string videoId, ui::DialogHandle<bool> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      videoId_(std::move(videoId)),
      handle_(std::move(handle)),
      title_("Denunciar Vídeo"),
      prompt_("Selecione o motivo da denúncia:"),
      choices_(Gtk::ORIENTATION_VERTICAL, 2),
      send_("Enviar Denúncia"),
      cancel_("Cancelar") {
  // The glass panel: black at 0.9 with a faint white edge.
  get_style_context()->add_class("report-sheet");
  // Dark in either scheme: its texts take the light ink.
  get_style_context()->add_class("on-dark");
  styleReport(*this,
              "* { background-color: rgba(0,0,0,0.9); color: white; border-radius: 15px;"
              " border: 1px solid rgba(255,255,255,0.1); padding: 20px; }");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(12);
  title_.set_xalign(0);
  styleReport(title_, "* { font-weight: bold; font-size: 16pt; }");
  prompt_.set_xalign(0);
  pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(prompt_, Gtk::PACK_SHRINK);

  // A GTK radio group starts with its first button active. Without this extra member the first
  // reason would look chosen while selectedReason_ is empty, and clicking it would toggle nothing.
  none_.set_no_show_all(true);
  none_.set_active(true);
  Gtk::RadioButton::Group group = none_.get_group();
  for (const char* reason : reasons()) {
    auto* choice = Gtk::make_managed<Gtk::RadioButton>(group, reason);
    // A change of choice toggles two buttons, the one left and the one picked; only the one now
    // active may report its text.
    choice->signal_toggled().connect([this, choice, text = std::string(reason)] {
      if (choice->get_active()) choose(text);
    });
    choices_.pack_start(*choice, Gtk::PACK_SHRINK);
    reasonButtons_.push_back(choice);
  }
  pack_start(choices_, Gtk::PACK_SHRINK);

  send_.set_sensitive(false);
  send_.get_style_context()->add_class("destructive-action");
  styleReport(send_, "* { background-image: none; background-color: #FF1744; color: white; }");
  send_.signal_clicked().connect([this] {
    // The reason is copied into the coroutine, so choosing another one while the request runs does
    // not alter it.
    if (selectedReason_) tasks_.spawn(submitVideoReport(*selectedReason_));
  });
  cancel_.set_relief(Gtk::RELIEF_NONE);
  cancel_.signal_clicked().connect([this] { handle_.dismiss(); });
  pack_start(send_, Gtk::PACK_SHRINK);
  pack_start(cancel_, Gtk::PACK_SHRINK);
  get_accessible()->set_name("Denunciar Vídeo");
  show_all_children();
}

// A waiting submission uses videoId_ and handle_, so it is cancelled while they still exist.
ReportSheet::~ReportSheet() { tasks_.cancelAll(); }

void ReportSheet::choose(const std::string& reason) {
  selectedReason_ = reason;
  send_.set_sensitive(true);
}

async::Task<void> ReportSheet::submitVideoReport(std::string reason) {
  try {
    std::shared_ptr<services::InteractionService> service = sl().get<services::InteractionService>();
    std::optional<services::InteractionService::Answer> answer = co_await service->reportVideo(videoId_, reason);
    // The sheet can be dismissed while the request runs; there is then nothing left to close.
    if (!handle_.isOpen()) co_return;
    if (answer && answer->statusCode == 201) handle_.close(true);
  } catch (const std::exception& e) {
    if (handle_.isOpen()) ui::SnackBar::show(*this, std::string("Erro ao enviar denúncia: ") + e.what());
  }
}

}  // namespace quorlen::app
