#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// A department or region filter. Its kinds are kept apart from names, so a
// sector really called "Todos" filters as a name.
struct EmployeeNameFilter {
  enum class Kind { All, Missing, Name };
  Kind kind = Kind::All;
  std::string name;

  static EmployeeNameFilter all() { return {}; }
  static EmployeeNameFilter missing() { return {Kind::Missing, {}}; }
  static EmployeeNameFilter named(std::string name) { return {Kind::Name, std::move(name)}; }
  bool operator==(const EmployeeNameFilter&) const = default;
};

enum class EmployeeRoleFilter { All, Managers, Collaborators };
enum class EmployeeOrder { NameAscending, MostActive };

struct EmployeeQuery {
  // As typed; trimmed and lower-cased here.
  std::string search;
  EmployeeRoleFilter role = EmployeeRoleFilter::All;
  EmployeeNameFilter department;
  EmployeeNameFilter region;
  EmployeeOrder order = EmployeeOrder::NameAscending;
};

struct EmployeeStatistics {
  std::size_t total = 0;
  std::size_t managers = 0;
  // Distinct "userId" texts among the training entries.
  std::size_t activeUsers = 0;
  std::size_t completions = 0;
  std::size_t sectors = 0;
  std::size_t regions = 0;
};

// The employees tab's figures, filters and orders over the console's lists.
// reset() indexes the lists once per change (lower-cased search texts, name
// keys, training entries by user), so a keystroke or an order change never
// walks the training report again.
class EmployeeDirectory {
 public:
  // Keeps pointers into both lists: call again whenever they change.
  void reset(const std::vector<nlohmann::json>& employees, const std::vector<nlohmann::json>& training);

  // Indexes into the employees list of those that pass, in the query's order.
  std::vector<std::size_t> listed(const EmployeeQuery& query) const;
  EmployeeStatistics statistics(const std::vector<std::string>& departments,
                                const std::vector<std::string>& regions) const;
  // The training entries of an employee id text, in report order.
  const std::vector<const nlohmann::json*>& entriesOf(const std::string& employeeId) const;
  std::size_t employeeCount() const { return people_.size(); }

  // The text form of a value: a text as is, a number in its JSON form (42
  // gives "42"), empty for an absent or null value.
  static std::string textOf(const nlohmann::json& map, const char* key);
  static std::string lowerCase(std::string_view text);
  // "isFullyCompleted" decides when present; else a rate of at least 0.95.
  static bool isComplete(const nlohmann::json& entry);
  // "completionRate" as a number, 0 when absent or not a number.
  static double completionRate(const nlohmann::json& entry);
  // Card columns for the available width.
  static int columnsFor(double width, bool trainingEnabled);

 private:
  struct Person {
    const nlohmann::json* record = nullptr;
    std::string id;
    std::string nameKey;
    std::string fullName;
    std::string username;
    std::string email;
    std::string role;
    std::string department;
    std::string region;
  };

  std::vector<Person> people_;
  std::size_t managers_ = 0;
  std::size_t activeUsers_ = 0;
  std::size_t completions_ = 0;
  std::unordered_map<std::string, std::vector<const nlohmann::json*>> entriesByUser_;
};

}  // namespace quorlen::app
