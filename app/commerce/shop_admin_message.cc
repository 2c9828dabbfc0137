/*
 * Shows one centred text chosen at construction and, when the read failed, a button under it; a
 * new state needs a new widget.
 */
#include "app/commerce/shop_admin_message.h"

#include <utility>

#include "app/commerce/shop_admin_style.h"
#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

ShopAdminMessage::ShopAdminMessage(const std::string& emptyText, bool failed, std::function<void()> retry,
                                   const AppLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), text_(failed ? std::string(texts.loadFailedRefresh()) : emptyText) {
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  text_.set_line_wrap(true);
  ShopAdminStyle::apply(text_, "* { opacity: 0.7; }");
  pack_start(text_, Gtk::PACK_SHRINK);
  // Without a failure retry_ stays null, which callers must expect, and the callback is dropped
  // unused.
  if (failed) {
    retry_ = Gtk::make_managed<Gtk::Button>(texts.consoleTryAgain());
    retry_->set_halign(Gtk::ALIGN_CENTER);
    retry_->signal_clicked().connect(std::move(retry));
    pack_start(*retry_, Gtk::PACK_SHRINK);
  }
}

}  // namespace quorlen::app
