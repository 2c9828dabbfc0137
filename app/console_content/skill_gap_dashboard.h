#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>

#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

// The company's skill gaps (console tab): a panel that asks the AI to
// consolidate one department's gaps, the department-by-skill heatmap, the
// lowest scores and the AI's track recommendations. Reads the heatmap once
// after its first frame; a failed read shows a failure line with a retry
// above whatever the holder keeps, never "no data".
class SkillGapDashboard : public Gtk::Box {
 public:
  // What the view shows, derived from the heatmap items and the company's
  // departments.
  struct Recommendation {
    std::string track;
    std::string department;
    std::string skill;
  };
  struct Layout {
    std::vector<std::string> departments;  // for the drop-down, in the console's order
    std::vector<std::string> rows;         // in byte order
    std::vector<std::string> columns;      // in byte order
    std::vector<nlohmann::json> criticalGaps;
    std::vector<Recommendation> recommendations;
  };
  enum class Band { Critical, Moderate, Proficient };

  static Layout layoutOf(const std::vector<nlohmann::json>& heatmap, const std::vector<std::string>& departments);
  // A value that is not a number counts as 0.
  static double levelOf(const nlohmann::json& item);
  static Band bandOf(double level);
  // The level as received ("80", "79.5"), followed by "%".
  static std::string levelText(const nlohmann::json& item);
  // The failure rate in whole percent and the AI question count, cut toward zero.
  static long long failurePercentOf(const nlohmann::json& item);
  static long long aiQueriesOf(const nlohmann::json& item);
  // Side by side only when the width inside the margins passes 800.
  static bool cardsSideBySide(int viewWidth);

  SkillGapDashboard();
  ~SkillGapDashboard() override;

  const std::optional<std::string>& selectedDepartment() const { return selected_; }
  bool isConsolidating() const { return consolidating_; }
  // The texts of the heatmap's cells, row by row (for the readers of the view).
  const std::vector<std::vector<std::string>>& cellTexts() const { return cellTexts_; }
  Gtk::Button* consolidateButton() const { return consolidate_; }
  Gtk::Box* cardsBox() const { return cards_; }

 protected:
  void on_map() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  void handleConsolidate();

  ui::Rebuilder body_;
  std::optional<std::string> selected_;
  bool consolidating_ = false;
  bool started_ = false;
  bool sideBySide_ = false;
  std::vector<std::vector<std::string>> cellTexts_;
  Gtk::Button* consolidate_ = nullptr;
  Gtk::Box* cards_ = nullptr;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
