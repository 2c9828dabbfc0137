/*
 * Builds Acme's sample employees and training entries and carries out the changes to a company's
 * people: a single update, a removal and a CSV import. The three changes work on the Roster they
 * are given and check a request before altering anything, so a refused one leaves the people as
 * they were. They share the lookup and role rules, under which an operator can be neither changed,
 * removed nor created. None of them looks at the caller's token, so that must be judged before
 * they are called.
 */
#include "tests/backend/sample_data_employees.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>

namespace quorlen::test::employees_demo {
namespace {

Reply employeeError(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }

Json skills(std::initializer_list<std::pair<const char*, int>> scores) {
  Json list = Json::array();
  for (const auto& [name, score] : scores) list.push_back(Json{{"skillName", name}, {"competenceScore", score}});
  return list;
}

// A null department or region is stored as JSON null under its key, while "" stays an empty text.
// The samples use both, so readers meet either form of "none".
Json person(const char* id, const char* username, const char* fullName, const char* email, const char* role,
            const char* department, const char* region, Json skillsProfile = Json::array()) {
  return Json{{"_id", id},
              {"username", username},
              {"fullName", fullName},
              {"email", email},
              {"role", role},
              {"department", department ? Json(department) : Json()},
              {"region", region ? Json(region) : Json()},
              {"profilePicture", nullptr},
              {"skillsProfile", std::move(skillsProfile)}};
}

// Unlike in person, an absent flag or date leaves its key out altogether instead of storing null.
Json entry(const char* userId, const char* videoId, const char* title, double rate, std::optional<bool> complete,
           double seconds, const char* lastWatched) {
  Json e{{"userId", userId}, {"videoId", videoId}, {"videoTitle", title}, {"completionRate", rate}};
  if (complete) e["isFullyCompleted"] = *complete;
  e["watchDuration"] = seconds;
  if (lastWatched) e["lastWatched"] = lastWatched;
  return e;
}

// A body that fails to parse and one that is not an object both give none, so callers can answer
// 400 for either.
std::optional<Json> objectBody(const RecordedRequest& request) {
  try {
    Json body = request.json();
    if (body.is_object()) return body;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The pointer leads into the vector and is void once an employee is added or removed.
Json* findEmployee(std::vector<Json>& employees, const std::string& id) {
  for (Json& e : employees) {
    if (e["_id"] == id) return &e;
  }
  return nullptr;
}

// "admin" is missing here, which keeps both the update and the import from making anyone an
// operator. A value that is not text matches neither role.
bool allowedRole(const Json& role) { return role == "user" || role == "manager"; }

// Keeps the list free of empty and repeated names. The comparison is exact, so "Vendas" and
// "vendas" would both stay, and it works on JSON values, so entries that are not text do no harm.
void addName(Json& names, const std::string& name) {
  if (name.empty()) return;
  if (std::find(names.begin(), names.end(), Json(name)) == names.end()) names.push_back(name);
}

// Trims the outside first, which also removes the "\r" that CRLF files leave on the last cell.
// Quotes are dropped afterwards, wherever they stand, so spaces inside them survive: "\" Ana \""
// becomes " Ana ".
std::string cleanImportCell(std::string_view raw) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!raw.empty() && blank(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
  std::string out;
  for (char c : raw) {
    if (c != '"' && c != '\'') out += c;
  }
  return out;
}

// Commas and semicolons both separate, even within one line. Empty cells are kept so that
// positions still match the header: "a;,b" gives "a", "" and "b".
std::vector<std::string> importCells(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (std::size_t at = line.find_first_of(",;"); at != std::string_view::npos; at = line.find_first_of(",;", from)) {
    cells.push_back(cleanImportCell(line.substr(from, at - from)));
    from = at + 1;
  }
  // The text after the last separator is a cell too, so even an empty line yields one empty cell.
  cells.push_back(cleanImportCell(line.substr(from)));
  return cells;
}

// The column of the first alias the header holds, or none.
std::optional<std::size_t> importColumn(const std::vector<std::string>& header,
                                        std::initializer_list<const char*> aliases) {
  // The aliases form the outer loop, so their order decides and not that of the columns: with the
  // header "username,email", "email" wins.
  for (const char* alias : aliases) {
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == alias) return i;
    }
  }
  return std::nullopt;
}

}  // namespace

// Returns a fresh list on each call, so changes to one copy do not reach the next. The people
// cover awkward cases: no department, no region, neither, an empty department, a name that reads
// as a formula, and one operator.
std::vector<Json> acmeEmployees() {
  return {
      person("b2b-user", "bruno", "Bruno Alves", "bruno@acme.demo", "user", "Vendas", "Sudeste",
             skills({{"Negociação", 72}, {"Segurança do Trabalho", 45}})),
      person("b2b-mgr", "carla", "Carla Mendes", "carla@acme.demo", "manager", nullptr, "Sudeste",
             skills({{"Liderança", 88}})),
      person("b2b-eva", "eva", "Eva Martins", "eva@acme.demo", "user", "Operações", "Nordeste",
             skills({{"Segurança do Trabalho", 50}, {"Excel", 79}, {"Atendimento", 80}})),
      person("b2b-fabio", "fabio", "Fábio Costa", "fabio@acme.demo", "user", "Tecnologia", "Sul"),
      person("b2b-gabi", "gabi", "=HYPERLINK(\"http://exemplo.invalid\",\"Gabi\")", "gabi@acme.demo", "user",
             "Operações", "Sul"),
      person("b2b-helio", "helio", "Hélio Ramos", "helio@acme.demo", "user", "Vendas", "Sul",
             skills({{"Negociação", 35}})),
      person("b2b-iara", "iara", "Iara Lima", "iara@acme.demo", "manager", "Operações", "Nordeste"),
      person("b2b-joao", "joao", "João Pedro Silva", "joao@acme.demo", "user", "Tecnologia", "Sudeste",
             skills({{"Cibersegurança", 91}, {"Excel", 64}})),
      person("b2b-karen", "karen", "Karen Tanaka", "karen@acme.demo", "user", "Vendas", nullptr),
      person("b2b-leo", "leo", "Leonardo Dias", "leo@acme.demo", "user", "", "Sudeste"),
      person("b2b-marta", "marta", "Marta Nogueira", "marta@acme.demo", "user", "Operações", "Sul"),
      person("b2b-nuno", "nuno", "Nuno Ferraz", "nuno@acme.demo", "user", "Tecnologia", "Nordeste"),
      person("b2b-olga", "olga", "Olga Prates", "olga@acme.demo", "user", "Vendas", "Sudeste",
             skills({{"Atendimento", 58}})),
      person("b2b-paulo", "paulo", "Paulo César", "paulo@acme.demo", "manager", "Vendas", "Sudeste"),
      person("b2b-quesia", "quesia", "Quésia Rocha", "quesia@acme.demo", "user", "Operações", nullptr),
      person("b2b-rafa", "rafa", "Rafaela Moura", "rafa@acme.demo", "user", "Tecnologia", "Sul"),
      person("b2b-sergio", "sergio", "Sérgio Antunes", "sergio@acme.demo", "user", nullptr, nullptr),
      person("b2b-tais", "tais", "Taís Queiroz", "tais@acme.demo", "user", "Vendas", "Nordeste"),
      person("b2b-ulisses", "ulisses", "Ulisses Brandão", "ulisses@acme.demo", "user", "Operações", "Sudeste"),
      person("b2b-vera", "vera", "Vera Lúcia Campos", "vera@acme.demo", "user", "Tecnologia", "Sudeste",
             skills({{"Excel", 82}, {"Cibersegurança", 49}})),
      person("b2b-wagner", "wagner", "Wagner Sato", "wagner@acme.demo", "user", "Vendas", "Sul"),
      person("b2b-xenia", "xenia", "Xênia Duarte", "xenia@acme.demo", "user", "Operações", "Nordeste"),
      person("b2b-yuri", "yuri", "Yuri Matos", "yuri@acme.demo", "user", "Tecnologia", "Sul"),
      person("b2b-zilda", "zilda", "Zilda Monteiro", "zilda@acme.demo", "user", "Vendas", "Sudeste"),
      person("b2b-suporte-adm", "suporte", "Suporte Quorlen", "suporte@quorlen.demo", "admin", nullptr, nullptr),
  };
}

// Every "userId" here belongs to someone in acmeEmployees, so an id changed there must change here
// as well. The rates 0.95 and 0.949 lie on either side of the completion limit; 1.3 and the date
// "ontem" give readers a rate above one and a date that does not parse.
Json acmeTraining() {
  return Json::array({
      entry("b2b-user", "demo-acme-1", "Segurança no trabalho: uso de EPI", 1.0, true, 62, "2026-12-01T10:00:00Z"),
      entry("b2b-user", "demo-acme-2", "Técnicas de vendas consultivas", 0.4, false, 25, "2026-12-03T14:30:00Z"),
      entry("b2b-eva", "demo-acme-1", "Segurança no trabalho: uso de EPI", 0.97, true, 60, "2026-12-02T09:15:00Z"),
      entry("b2b-fabio", "demo-acme-3", "Boas-vindas à Acme Academy", 0.2, false, 8, "2026-12-05T16:45:00Z"),
      entry("b2b-gabi", "demo-acme-3", "Boas-vindas à Acme Academy", 1.0, true, 40, "2026-12-06T08:00:00Z"),
      // No flag: complete from 0.95 on.
      entry("b2b-helio", "demo-acme-1", "Segurança no trabalho: uso de EPI", 0.95, std::nullopt, 59.9,
            "2026-12-07T13:20:00Z"),
      entry("b2b-helio", "demo-acme-2", "Técnicas de vendas consultivas", 0.949, std::nullopt, 30, nullptr),
      // A false flag wins over a full rate.
      entry("b2b-joao", "demo-acme-3", "Boas-vindas à Acme Academy", 1.0, false, 41, "2026-12-08T18:05:00Z"),
      entry("b2b-joao", "demo-acme-1", "Segurança no trabalho: uso de EPI", 1.3, true, 80, "ontem"),
      entry("b2b-joao", "demo-acme-2", "Técnicas de vendas consultivas", 1.0, true, 33, "2026-12-09T07:45:00Z"),
      entry("b2b-olga", "demo-acme-2", "Técnicas de vendas consultivas", 0.0, std::nullopt, 0, nullptr),
      entry("b2b-paulo", "demo-acme-1", "Segurança no trabalho: uso de EPI", 1.0, true, 61, "2026-12-10T11:11:00Z"),
      entry("b2b-paulo", "demo-acme-3", "Boas-vindas à Acme Academy", 1.0, true, 39, "2026-12-10T11:30:00Z"),
      entry("b2b-paulo", "demo-acme-2", "Técnicas de vendas consultivas", 1.0, true, 35, "2026-12-11T09:00:00Z"),
      entry("b2b-vera", "demo-acme-1", "Segurança no trabalho: uso de EPI", 0.5, false, 31, "2026-12-12T15:00:00Z"),
  });
}

Reply updateEmployee(Roster roster, const RecordedRequest& request) {
  auto body = objectBody(request);
  // Indexing inserts a null when "role" is missing, so an absent role and one that is not text
  // both get 400.
  if (!body || !(*body)["role"].is_string()) return employeeError(400, "Informe o papel.");
  if (!allowedRole((*body)["role"])) return employeeError(403, "Papel não permitido.");
  const std::string& id = request.params.at("id");
  Json* found = findEmployee(roster.employees, id);
  if (!found) {
    // The id is looked for in other companies only after the own one fails, which separates 403
    // from 404.
    if (roster.elsewhere(id)) return employeeError(403, "Colaborador de outra empresa.");
    return employeeError(404, "Colaborador não encontrado.");
  }
  // Looks at the role the person has now, whereas the check above judged the one asked for. It has
  // to come before the first write.
  if ((*found)["role"] == "admin") return employeeError(403, "Operadores da plataforma não podem ser alterados.");
  (*found)["role"] = (*body)["role"];
  // An absent key leaves the field alone, while an explicit null clears it. With {"role": "user",
  // "department": "Jurídico"} the department changes and the region stays.
  for (const char* key : {"department", "region"}) {
    if (!body->contains(key)) continue;
    (*found)[key] = (*body)[key];
    // Only text becomes a name to choose from; reading a null as a string would throw.
    if ((*body)[key].is_string()) {
      addName(std::string_view(key) == "department" ? roster.departments : roster.regions,
              (*body)[key].get<std::string>());
    }
  }
  return Reply::json(200, Json{{"user", *found}});
}

Reply removeEmployee(Roster roster, const RecordedRequest& request) {
  const std::string& id = request.params.at("id");
  Json* found = findEmployee(roster.employees, id);
  if (!found) {
    if (roster.elsewhere(id)) return employeeError(403, "Colaborador de outra empresa.");
    return employeeError(404, "Colaborador não encontrado.");
  }
  if ((*found)["role"] == "admin") return employeeError(403, "Operadores da plataforma não podem ser removidos.");
  // The id compared here belongs to the request, not to the record, so it stays valid while
  // records move. After this line found no longer points to the person. Department and region
  // names remain listed.
  std::erase_if(roster.employees, [&](const Json& e) { return e["_id"] == id; });
  return Reply::json(200, Json{{"message", "Colaborador removido."}});
}

Reply bulkUpdate(Roster roster, const RecordedRequest& request) {
  auto body = objectBody(request);
  if (!body || !(*body)["csv"].is_string()) return employeeError(400, "CSV ausente.");
  std::string csv = (*body)["csv"].get<std::string>();
  // Left in place, the byte order mark would become part of the first header cell, and a leading
  // "email" would not be recognised.
  if (csv.rfind("\xEF\xBB\xBF", 0) == 0) csv.erase(0, 3);
  std::vector<std::vector<std::string>> lines;
  std::size_t from = 0;
  // The bound includes size(), so text after a final line break is read as one more, empty line,
  // which is then dropped as blank.
  while (from <= csv.size()) {
    std::size_t at = csv.find('\n', from);
    // Without a further line break at is npos, and substr cuts the oversized length down to the
    // rest of the text.
    std::vector<std::string> cells = importCells(std::string_view(csv).substr(from, at - from));
    // A line of separators alone, such as ";;;", counts as blank as well.
    const bool blank = std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
    if (!blank) lines.push_back(std::move(cells));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  if (lines.size() < 2) return employeeError(400, "CSV sem linhas de dados.");
  const std::vector<std::string>& header = lines.front();
  // Names must match an alias exactly, including case. Only this column is required; the others
  // may be missing.
  const auto email = importColumn(header, {"email", "Email", "username"});
  if (!email) return employeeError(400, "Coluna email ausente.");
  const auto name = importColumn(header, {"fullName", "FullName", "nome", "Nome"});
  const auto role = importColumn(header, {"role", "Role", "cargo", "perfil"});
  const auto department = importColumn(header, {"department", "Department", "setor", "Setor"});
  const auto region = importColumn(header, {"region", "Region", "regiao", "Regiao"});
  // A column the header lacks and a row that is too short both read as empty text, which the
  // import takes as "no value given".
  auto cell = [](const std::vector<std::string>& cells, std::optional<std::size_t> column) {
    return column && *column < cells.size() ? cells[*column] : std::string();
  };
  // Judge the whole file before changing anything.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // An empty role is accepted and changes nothing. Rows without an address are judged here too,
    // so a forbidden role in one refuses the whole file.
    const std::string wanted = cell(lines[i], role);
    if (!wanted.empty() && !allowedRole(Json(wanted))) return employeeError(403, "Papel não permitido.");
    for (const Json& e : roster.employees) {
      if (e["email"] == cell(lines[i], email) && e["role"] == "admin") {
        return employeeError(403, "Operadores da plataforma não podem ser alterados.");
      }
    }
  }
  int created = 0;
  int updated = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string>& cells = lines[i];
    const std::string address = cell(cells, email);
    // A row without an address cannot be matched to anyone; it is skipped and enters neither
    // count.
    if (address.empty()) continue;
    Json* found = nullptr;
    // Searched anew for each row, so people added by earlier rows are found: an address given
    // twice counts once as created and once as updated.
    for (Json& e : roster.employees) {
      if (e["email"] == address) found = &e;
    }
    if (!found) {
      const std::string id = roster.idPrefix + std::to_string(++roster.importCounter);
      // Without an "@" find gives npos, and the whole address becomes the username.
      const std::string username = address.substr(0, address.find('@'));
      roster.employees.push_back(
          person(id.c_str(), username.c_str(), username.c_str(), address.c_str(), "user", nullptr, nullptr));
      // Taken only after push_back, which may move the whole vector. Nothing below adds employees,
      // so the pointer holds for the rest of this row.
      found = &roster.employees.back();
      ++created;
    } else {
      ++updated;
    }
    // Filled cells overwrite and empty ones keep what is there, so an import cannot clear a field.
    // A new person without a name keeps the username as full name.
    if (std::string v = cell(cells, name); !v.empty()) (*found)["fullName"] = v;
    if (std::string v = cell(cells, role); !v.empty()) (*found)["role"] = v;
    if (std::string v = cell(cells, department); !v.empty()) {
      (*found)["department"] = v;
      addName(roster.departments, v);
    }
    if (std::string v = cell(cells, region); !v.empty()) {
      (*found)["region"] = v;
      addName(roster.regions, v);
    }
  }
  return Reply::json(200,
                     Json{{"createdCount", created}, {"updatedCount", updated}, {"message", "Importação concluída."}});
}

}  // namespace quorlen::test::employees_demo
