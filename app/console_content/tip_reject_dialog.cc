/*
 * Builds the dialog that asks why a tip is rejected and delivers the answer through its dialog
 * handle. ask() looks up the texts and passes a builder to showDialog(), which supplies the
 * handle; the two buttons then either dismiss it or close it with the text. The dialog does not
 * judge the reason itself.
 */
#include "app/console_content/tip_reject_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>

#include "app/console/console_language.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

TipRejectDialog::TipRejectDialog(const AppLocalizations& texts, ui::DialogHandle<std::string> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      handle_(std::move(handle)),
      reason_(texts.modqRejectHint(), 3),
      cancel_(texts.modCancel()),
      reject_(texts.modqReject()) {
  set_border_width(20);
  set_size_request(400, -1);
  auto* title = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*title, texts.modqRejectTitle());
  title->set_xalign(0);
  ui::addWidgetCss(*title, "label { font-weight: bold; font-size: 18px; }");
  auto* prompt = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*prompt, texts.modqRejectPrompt());
  prompt->set_xalign(0);
  prompt->set_line_wrap(true);
  pack_start(*title, Gtk::PACK_SHRINK);
  pack_start(*prompt, Gtk::PACK_SHRINK);
  reason_.get_accessible()->set_name(texts.modqRejectPrompt());
  pack_start(reason_, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  cancel_.get_accessible()->set_name(texts.modCancel());
  reject_.get_accessible()->set_name(texts.modqReject());
  ui::addWidgetCss(reject_, "button { color: white; background-image: none; background-color: #F44336; }");
  cancel_.signal_clicked().connect([this] { handle_.dismiss(); });
  // An empty reason still closes with a string, so the caller can tell "rejected without a reason"
  // from "cancelled", which gives no value.
  reject_.signal_clicked().connect([this] { handle_.close(reason_.text()); });
  buttons->pack_start(cancel_, Gtk::PACK_SHRINK);
  buttons->pack_start(reject_, Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  // Focus is taken when the dialog is mapped, because in the constructor it is not yet in a
  // window.
  signal_map().connect([this] { reason_.grab_focus(); });
}

// A plain function, not a coroutine: the context is used during the call and showDialog()'s task
// is handed on.
async::Task<std::optional<std::string>> TipRejectDialog::ask(const Gtk::Widget& context) {
  // The builder keeps this pointer, so the texts must outlive the dialog.
  const AppLocalizations* texts = &ConsoleLanguage::of(context);
  ui::DialogBuilder<std::string> builder =
      [texts](ui::DialogHandle<std::string> handle) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<TipRejectDialog>(*texts, std::move(handle));
  };
  return ui::showDialog<std::string>(context, std::move(builder));
}

}  // namespace quorlen::app
