#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/theme/color.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class ManagementProvider;

// The reports users filed against company videos. Shows the console state's
// report list (loaded with the console's other data; this view loads
// nothing), a header with the number of reports and of affected videos, and
// one card per report with its two actions, each confirmed first: ignoring
// the report, or removing the video with every report on it.
class ModerationTab : public Gtk::Box {
 public:
  ModerationTab();
  ~ModerationTab() override;

  // "d/M/yyyy" of an ISO 8601 date-time as written (no time zone shift);
  // none, logged, when it does not parse.
  static std::optional<std::string> reportDate(const std::string& createdAt);

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  Gtk::Widget* buildHeader(const std::vector<nlohmann::json>& reports);
  Gtk::Widget* buildReportCard(const nlohmann::json& report);
  void confirmDismissReport(std::string reportId);
  void confirmRemoveVideo(std::string videoId);

  // What a confirmed action shows: the dialog, then its success snack bar.
  struct ConfirmStep {
    std::string title;
    std::string text;
    std::string confirm;
    std::string confirmCss;
    std::string done;
    ui::Color doneColour;
  };
  using ReportAction = std::function<async::Task<bool>(ManagementProvider&, std::string)>;
  // Asks first; once confirmed the dialog is closed and `action` runs.
  void confirmThen(ConfirmStep step, ReportAction action, std::string id);

  ui::Rebuilder body_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
