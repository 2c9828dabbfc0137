#pragma once

#include <string>

#include <gtkmm/box.h>

namespace quorlen::app {

// The company's audit trail: filters, the paged list, the chain's verification and the CSV export.
// An empty company id reads the trail the backend scopes to the signed-in manager.
class AuditLogTab : public Gtk::Box {
 public:
  explicit AuditLogTab(std::string companyId = "");
  ~AuditLogTab() override;

  const std::string& companyId() const { return companyId_; }

 private:
  std::string companyId_;
};

}  // namespace quorlen::app
