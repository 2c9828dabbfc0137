#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/backend/recorded_request.h"
#include "tests/backend/reply.h"

// The people of the console's demo companies and the employee changes. The
// console's routes (sample_data_console) judge the caller and hand one
// company's roster to these:
//   PUT    /api/b2b/employees/:id          "role" ("user" or "manager" only),
//                                          "department", "region"
//   DELETE /api/b2b/employees/:id
//   POST   /api/b2b/employees/bulk-update  {"csv"}: a header line naming the
//          columns ("email", "fullName", "role", "department", "region" or their
//          aliases "Email", "username", "nome", "setor", "regiao", "cargo",
//          "perfil", ...), cells split at "," and ";"; answers
//          {"createdCount", "updatedCount", "message"}
// Refusals: 403 for another company's employee, an "admin" record and a role
// other than "user" or "manager"; 404 for an unknown id; 400 for a body
// without what the route needs.
namespace quorlen::test::employees_demo {

using Json = nlohmann::ordered_json;

// Acme Academy: 25 people (one "admin" record, managers, people without a
// department or region), with skill profiles for some.
std::vector<Json> acmeEmployees();
// Training entries of every completion kind: a true flag, no flag at 0.95,
// a false flag at 1.0, partial, above 1, no rate, an unreadable date.
Json acmeTraining();

struct Roster {
  std::vector<Json>& employees;
  Json& departments;
  Json& regions;
  // Prefix of the ids of imported people.
  std::string idPrefix;
  std::uint64_t& importCounter;
  // Whether an id belongs to another company.
  std::function<bool(const std::string&)> elsewhere;
};

Reply updateEmployee(Roster roster, const RecordedRequest& request);
Reply removeEmployee(Roster roster, const RecordedRequest& request);
Reply bulkUpdate(Roster roster, const RecordedRequest& request);

}  // namespace quorlen::test::employees_demo
