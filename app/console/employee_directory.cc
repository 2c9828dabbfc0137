/*
 * Indexes the raw JSON lists of employees and training entries and answers filter, order and count
 * questions from that index. reset() does the costly work: it lower-cases the search texts, picks
 * each person's sort key, groups the training entries by user and takes the running counts.
 * listed() and statistics() then only read what reset() stored. The positions listed() returns
 * belong to the employees vector of the last reset(), so they lose their meaning when that vector
 * changes.
 */
#include "app/console/employee_directory.h"

#include <algorithm>

#include <glib.h>

#include "platform/text/text_trim.h"

namespace quorlen::app {

using Json = nlohmann::json;

// An empty result can mean a missing key, a null, an empty string or a map that is no object. A
// caller that must tell these apart tests the key itself, as reset() does for "fullName".
std::string EmployeeDirectory::textOf(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  auto found = map.find(key);
  if (found == map.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// Search text and indexed texts both pass through here, so listed() can compare them byte by byte.
// Accents are kept: "ÉRICA" becomes "érica", which a search for "erica" does not find.
std::string EmployeeDirectory::lowerCase(std::string_view text) {
  if (text.empty()) return {};
  // Plain ASCII needs no GLib round trip (most names and every e-mail).
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(g_ascii_tolower(c));
    return out;
  }
  // Invalid UTF-8 is made valid first: g_utf8_strdown expects valid text.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  std::string out(lower);
  g_free(lower);
  g_free(valid);
  return out;
}

double EmployeeDirectory::completionRate(const Json& entry) {
  if (!entry.is_object()) return 0;
  auto found = entry.find("completionRate");
  if (found == entry.end() || !found->is_number()) return 0;
  return found->get<double>();
}

// A flag that is present but no boolean, such as the text "true" or the number 1, counts as not
// complete, and the rate is not consulted.
bool EmployeeDirectory::isComplete(const Json& entry) {
  if (!entry.is_object()) return false;
  auto flag = entry.find("isFullyCompleted");
  if (flag != entry.end() && !flag->is_null()) return flag->is_boolean() && flag->get<bool>();
  return completionRate(entry) >= 0.95;
}

// The bounds are exclusive: with training a width of 1001 gives 6 columns, 1000 gives 3 and 700
// gives 2. The results divide the tab's six cards with training, or four without, into full rows.
int EmployeeDirectory::columnsFor(double width, bool trainingEnabled) {
  if (!trainingEnabled) return width > 800 ? 4 : 2;
  if (width > 1000) return 6;
  return width > 700 ? 3 : 2;
}

void EmployeeDirectory::reset(const std::vector<Json>& employees, const std::vector<Json>& training) {
  people_.clear();
  people_.reserve(employees.size());
  entriesByUser_.clear();
  managers_ = 0;
  completions_ = 0;
  for (const Json& record : employees) {
    Person person;
    person.record = &record;
    person.id = textOf(record, "_id");
    // Taken from the record itself, because textOf() gives an empty text for a null and for an
    // empty name alike. The const operator[] needs an existing key, so contains() comes first.
    const bool hasFullName = record.is_object() && record.contains("fullName") && !record["fullName"].is_null();
    person.fullName = lowerCase(textOf(record, "fullName"));
    person.username = lowerCase(textOf(record, "username"));
    person.email = lowerCase(textOf(record, "email"));
    // An empty full name stays the key: it sorts first, without falling back.
    person.nameKey = hasFullName ? person.fullName : person.username;
    const std::string role = textOf(record, "role");
    if (role == "manager") ++managers_;
    person.role = lowerCase(role);
    person.department = textOf(record, "department");
    person.region = textOf(record, "region");
    people_.push_back(std::move(person));
  }
  for (const Json& entry : training) {
    // Entries without a "userId" share the empty key, which counts as one user in activeUsers_.
    entriesByUser_[textOf(entry, "userId")].push_back(&entry);
    if (isComplete(entry)) ++completions_;
  }
  activeUsers_ = entriesByUser_.size();
}

// An unknown id gets the shared empty vector, so the map is not grown by a lookup. A returned
// reference into the map lasts until the next reset().
const std::vector<const Json*>& EmployeeDirectory::entriesOf(const std::string& employeeId) const {
  static const std::vector<const Json*> none;
  auto found = entriesByUser_.find(employeeId);
  return found == entriesByUser_.end() ? none : found->second;
}

namespace {

bool passesNameFilter(const EmployeeNameFilter& filter, const std::string& value) {
  switch (filter.kind) {
    case EmployeeNameFilter::Kind::All:
      return true;
    case EmployeeNameFilter::Kind::Missing:
      return value.empty();
    case EmployeeNameFilter::Kind::Name:
      return value == filter.name;
  }
  return true;
}

}  // namespace

std::vector<std::size_t> EmployeeDirectory::listed(const EmployeeQuery& query) const {
  // A search of blanks alone trims to an empty text, which filters nobody out.
  const std::string q = lowerCase(text::trimBlanks(query.search));
  std::vector<std::size_t> out;
  out.reserve(people_.size());
  for (std::size_t i = 0; i < people_.size(); ++i) {
    const Person& p = people_[i];
    if (!q.empty() && p.fullName.find(q) == std::string::npos && p.username.find(q) == std::string::npos &&
        p.email.find(q) == std::string::npos) {
      continue;
    }
    if (query.role == EmployeeRoleFilter::Managers && p.role != "manager") continue;
    if (query.role == EmployeeRoleFilter::Collaborators && p.role != "user") continue;
    if (!passesNameFilter(query.department, p.department)) continue;
    if (!passesNameFilter(query.region, p.region)) continue;
    out.push_back(i);
  }
  // std::string compares bytes as unsigned: UTF-8 byte order is code point order.
  if (query.order == EmployeeOrder::MostActive) {
    // Indexed by position in people_, not in out, because the comparator receives people_
    // positions. Counting ahead spares a map lookup in each comparison; equal counts fall back to
    // the name key.
    std::vector<std::size_t> activity(people_.size(), 0);
    for (std::size_t i : out) activity[i] = entriesOf(people_[i].id).size();
    std::sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
      if (activity[a] != activity[b]) return activity[a] > activity[b];
      return people_[a].nameKey < people_[b].nameKey;
    });
  } else {
    std::sort(out.begin(), out.end(),
              [&](std::size_t a, std::size_t b) { return people_[a].nameKey < people_[b].nameKey; });
  }
  return out;
}

EmployeeStatistics EmployeeDirectory::statistics(const std::vector<std::string>& departments,
                                                 const std::vector<std::string>& regions) const {
  EmployeeStatistics s;
  s.total = people_.size();
  s.managers = managers_;
  s.activeUsers = activeUsers_;
  s.completions = completions_;
  // Blank names are left out: {"", "Sales"} counts as 1.
  s.sectors = std::count_if(departments.begin(), departments.end(), [](const auto& n) { return !n.empty(); });
  s.regions = std::count_if(regions.begin(), regions.end(), [](const auto& n) { return !n.empty(); });
  return s;
}

}  // namespace quorlen::app
