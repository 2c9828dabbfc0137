/*
 * Shows one of two moderation pages under a pair of toggle buttons. Clicks, Ctrl+PgUp/PgDn and the
 * constructor all go through select(), which swaps the page and then sets both buttons from
 * selected_. Setting a button can emit its toggled signal, so syncing_ is raised meanwhile to keep
 * the handlers from calling select() again.
 */
#include "app/console_content/unified_moderation_tab.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/console/console_language.h"
#include "app/console_content/moderation_tab.h"
#include "app/console_content/ugc_moderation_tab.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/theme/widget_css.h"

namespace quorlen::app {
namespace {

void styleModerationTabButton(Gtk::ToggleButton& button, const char* icon) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  // Without this, GTK 3 may hide the icon of a button that has a label, depending on the desktop
  // settings.
  button.set_always_show_image(true);
  button.set_relief(Gtk::RELIEF_NONE);
  ui::addWidgetCss(button,
                   "button { padding: 10px 16px; border-radius: 0; } "
                   "button:checked { background-color: rgba(124,77,255,0.25); "
                   "border-bottom: 2px solid #7C4DFF; }");
}

}  // namespace

UnifiedModerationTab::UnifiedModerationTab()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bar_(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_can_focus(true);
  bar_.set_homogeneous(true);
  styleModerationTabButton(ugcTab_, "document-edit-symbolic");
  styleModerationTabButton(reportsTab_, "security-medium-symbolic");
  bar_.pack_start(ugcTab_, Gtk::PACK_EXPAND_WIDGET);
  bar_.pack_start(reportsTab_, Gtk::PACK_EXPAND_WIDGET);
  ugcTab_.signal_toggled().connect([this] {
    if (!syncing_) select(0);
  });
  reportsTab_.signal_toggled().connect([this] {
    if (!syncing_) select(1);
  });
  pack_start(bar_, Gtk::PACK_SHRINK);
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations& texts) { relabel(texts); });
  select(0);
}

UnifiedModerationTab::~UnifiedModerationTab() {
  // The page (and a playing preview in it) goes before the bar. When the
  // toolkit destroys the tab first, it has already taken the page out.
  if (page_ && gobj() && page_->get_parent() == this) remove(*page_);
  page_.reset();
}

void UnifiedModerationTab::relabel(const AppLocalizations& texts) {
  ugcTab_.set_label(texts.modTabUgc());
  ugcTab_.get_accessible()->set_name(texts.modTabUgc());
  reportsTab_.set_label(texts.modTabReports());
  reportsTab_.get_accessible()->set_name(texts.modTabReports());
}

void UnifiedModerationTab::select(int index) {
  if (index < 0 || index > 1) return;
  // selected_ starts at -1, so the constructor's select(0) builds a page. Clicking the tab already
  // shown skips this block and keeps its page.
  if (index != selected_) {
    selected_ = index;
    // Taken out and destroyed before the next one is made, so the two pages never exist together.
    if (page_) remove(*page_);
    page_.reset();
    if (index == 0) {
      page_ = std::make_unique<UgcModerationTab>();
    } else {
      page_ = std::make_unique<ModerationTab>();
    }
    pack_start(*page_, Gtk::PACK_EXPAND_WIDGET);
    page_->show_all();
  }
  // Runs for an unchanged index too: a click on the active tab has just switched its button off,
  // and this switches it on again.
  syncing_ = true;
  ugcTab_.set_active(selected_ == 0);
  reportsTab_.set_active(selected_ == 1);
  syncing_ = false;
}

bool UnifiedModerationTab::on_key_press_event(GdkEventKey* event) {
  if ((event->state & GDK_CONTROL_MASK) != 0) {
    if (event->keyval == GDK_KEY_Page_Down) {
      // With two pages the next and the previous one are the same: 0 gives 1 and 1 gives 0.
      select((selected_ + 1) % 2);
      return true;
    }
    if (event->keyval == GDK_KEY_Page_Up) {
      select((selected_ + 1) % 2);
      return true;
    }
  }
  return Gtk::Box::on_key_press_event(event);
}

}  // namespace quorlen::app
