#include "app/console/audit_log_tab.h"

namespace quorlen::app {

AuditLogTab::AuditLogTab(std::string companyId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), companyId_(std::move(companyId)) {
  get_style_context()->add_class("page");
}

AuditLogTab::~AuditLogTab() = default;

}  // namespace quorlen::app
