/*
 * Builds a bar of three buttons and keeps one sub-view below it. Clicks and keys both end in
 * select(), which moves the highlight, destroys the old view and creates the next. The position 0
 * to 2 ties together the icons, the names and the branches of select(), so a change of order has
 * to be made in all three.
 */
#include "app/console_content/unified_compliance_tab.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/console/audit_log_tab.h"
#include "app/console/console_language.h"
#include "app/console_content/compliance_tab.h"
#include "app/console_content/poa_report_tab.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/theme/widget_css.h"

namespace quorlen::app {

UnifiedComplianceTab::UnifiedComplianceTab() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  // A box can't hold the keyboard focus by default. Keys pressed in a focused child still reach
  // the handler below by passing up through the parents.
  set_can_focus(true);
  const char* icons[] = {"emblem-documents-symbolic", "emblem-ok-symbolic", "security-high-symbolic"};
  for (int i = 0; i < 3; ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    content->pack_start(*Gtk::make_managed<Gtk::Image>(icons[i], Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
    labels_[static_cast<std::size_t>(i)] = Gtk::make_managed<Gtk::Label>();
    content->pack_start(*labels_[static_cast<std::size_t>(i)], Gtk::PACK_SHRINK);
    button->add(*content);
    button->set_relief(Gtk::RELIEF_NONE);
    // All three buttons share this name because the CSS rule selects by it; the selected class
    // tells them apart.
    button->set_name("compliance-subtab");
    ui::addWidgetCss(*button,
                     "button#compliance-subtab.selected { background-color: alpha(#2196F3, 0.2); "
                     "border-bottom: 2px solid #2196F3; }");
    button->signal_clicked().connect([this, i] { select(i); });
    bar_.pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    tabs_[static_cast<std::size_t>(i)] = button;
  }
  pack_start(bar_, Gtk::PACK_SHRINK);
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { applyTexts(); });
  // index_ starts at -1, so this first call isn't turned away as a repeat. The buttons must
  // already exist, since select() styles all of them.
  select(0);
  show_all();
}

UnifiedComplianceTab::~UnifiedComplianceTab() = default;

void UnifiedComplianceTab::applyTexts() {
  const AppLocalizations& l10n = ConsoleLanguage::of(*this);
  const std::string texts[] = {l10n.complianceTabCompliance(), l10n.complianceTabPoa(), "Trilha de Auditoria (WORM)"};
  for (std::size_t i = 0; i < 3; ++i) {
    labels_[i]->set_text(texts[i]);
    tabs_[i]->get_accessible()->set_name(texts[i]);
  }
}

void UnifiedComplianceTab::select(int index) {
  // A click on the current tab does nothing, so its view isn't reloaded.
  if (index < 0 || index > 2 || index == index_) return;
  index_ = index;
  for (std::size_t i = 0; i < 3; ++i) {
    auto style = tabs_[i]->get_style_context();
    if (static_cast<int>(i) == index) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
  }
  // The view that is left goes, so a return builds and loads it anew.
  if (view_) remove(*view_);
  // Destroyed before the next view is made, so two never exist at once.
  view_.reset();
  if (index == 0) {
    view_ = std::make_unique<ComplianceTab>();
  } else if (index == 1) {
    view_ = std::make_unique<PoaReportTab>();
  } else {
    view_ = std::make_unique<AuditLogTab>();
  }
  pack_start(*view_, Gtk::PACK_EXPAND_WIDGET);
  // New widgets start hidden, and the constructor's show_all() reaches only the first view.
  view_->show();
}

bool UnifiedComplianceTab::on_key_press_event(GdkEventKey* event) {
  if ((event->state & GDK_CONTROL_MASK) != 0) {
    if (event->keyval == GDK_KEY_Page_Down) {
      select((index_ + 1) % 3);
      return true;
    }
    if (event->keyval == GDK_KEY_Page_Up) {
      // Adding 2 steps back without going negative: from 0 it gives 2, whereas 0 - 1 would leave
      // -1, which select() ignores.
      select((index_ + 2) % 3);
      return true;
    }
  }
  return Gtk::Box::on_key_press_event(event);
}

}  // namespace quorlen::app
