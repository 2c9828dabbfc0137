/*
 * Tests the dialogs that edit one employee and import many from a CSV file, both opened over the
 * console's employees tab. The fixture loads the tab from scripted replies, finds the open dialog
 * through the shell's overlay, and then works its widgets directly. Results are checked on three
 * sides: what the dialog shows, which requests the backend recorded, and which snack bar appears.
 * The import's result text is also tested without any widgets.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/console/edit_employee_dialog.h"
#include "app/console/employee_csv_import_dialog.h"
#include "app/console/employee_row.h"
#include "app/console/employees_tab.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Json = nlohmann::ordered_json;

// Searches depth first and counts the root itself as a match, so it works whether the overlay
// holds the dialog directly or wraps it. Null when nothing matches.
template <typename W>
W* findIn(Gtk::Widget& root) {
  if (auto* w = dynamic_cast<W*>(&root)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (W* found = findIn<W>(*child)) return found;
    }
  }
  return nullptr;
}

class EmployeeDialogsTest : public ConsoleTest {
 protected:
  // The replies are set before the sign-in and `open`, because the console's first full load reads
  // them. The default departments hold a blank name on purpose of the option test: it must not be
  // offered.
  EmployeesTab& openTab(const Json& employees, const Json& departments = Json::array({"Vendas", ""})) {
    backend.on("GET", "/auth/company/users", Reply::json(200, employees));
    backend.on("GET", "/api/b2b/company/departments", Reply::json(200, departments));
    backend.on("GET", "/api/b2b/company/regions", Reply::json(200, Json::array({"Sul"})));
    signIn(kManager);
    ManagementScreen& screen = open(std::string("tabEmployees"));
    auto* tab = dynamic_cast<EmployeesTab*>(screen.desktopViews().at("tabEmployees"));
    EXPECT_TRUE(tab);
    // Waits out the tab's pending refresh, so that row positions are settled before a test uses
    // them.
    EXPECT_TRUE(test::pumpUntil([&] { return !tab->refreshPending(); }));
    return *tab;
  }

  // Null both when no overlay is open and when the top one is something else, so tests also use it
  // to wait for a dialog to close.
  template <typename D>
  D* modal() {
    ui::OverlayHost* host = shell.get();
    if (!host->topContent()) return nullptr;
    return findIn<D>(*host->topContent());
  }

  // `position` counts in the order the tab lists employees. The wait comes first because the row
  // may not be built yet.
  EditEmployeeDialog& openEditor(EmployeesTab& tab, std::size_t position = 0) {
    EXPECT_TRUE(test::pumpUntil([&] { return tab.rowAt(position) != nullptr; }));
    EditEmployeeDialog::show(tab, Json(tab.listedEmployee(position)), provider());
    EditEmployeeDialog* dialog = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] { return (dialog = modal<EditEmployeeDialog>()) != nullptr; }));
    return *dialog;
  }

  // Returns copies in the order the backend recorded them, so an index such as `sent[1]` means the
  // second attempt.
  std::vector<test::RecordedRequest> sentTo(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& r : backend.requests()) {
      if (r.method == method && r.path == path) out.push_back(r);
    }
    return out;
  }

  std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
    const auto path = files.path() / name;
    // Binary mode keeps CRLF and invalid bytes as given. The temporary stream closes at the end of
    // the statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  EmployeeCsvImportDialog& openImport(EmployeesTab& tab) {
    tab.importButton().clicked();
    EmployeeCsvImportDialog* dialog = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] { return (dialog = modal<EmployeeCsvImportDialog>()) != nullptr; }));
    return *dialog;
  }

  // Picks `path` in the dialog and waits until it was read or refused.
  void pick(EmployeeCsvImportDialog& dialog, const std::filesystem::path& path) {
    // The answer is queued before the click that opens the chooser. `picksEnded` is read first as
    // well, since a refused file ends a pick just as an accepted one does.
    chooser->queueAnswer(path);
    const std::size_t ended = dialog.picksEnded();
    // Once the dialog holds a file name, another file is picked through the change button.
    Gtk::Button& button = dialog.fileName() ? dialog.changeButton() : dialog.pickButton();
    button.clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog.picksEnded() == ended + 1; }));
  }

  test::TempDir files;
};

// Has no role, department or region, so tests can see what the editor does with missing keys.
const Json kBare = Json::array({{{"_id", "e1"}, {"fullName", "Ana"}, {"email", "a@b.co"}}});

TEST_F(EmployeeDialogsTest, EditorOffersKnownNamesAndSendsAllThreeKeys) {
  EmployeesTab& tab = openTab(Json::array(
      {{{"_id", "e1"}, {"fullName", "Ana"}, {"email", "a@b.co"}, {"role", "user"}, {"department", "Logística"}},
       {{"_id", "e2"}, {"fullName", "Bia"}},
       {{"_id", "e3"}, {"fullName", "Ops"}, {"role", "admin"}}}));
  EditEmployeeDialog& editor = openEditor(tab);
  // The order is fixed: no department, the known names, the employee's own, then a new one. The
  // blank name is dropped, and "Logística" is added because the known list lacks it; otherwise the
  // editor could not show the current value.
  EXPECT_EQ(EditEmployeeDialog::optionsFor({"Vendas", ""}, "Logística"),
            (std::vector<EditEmployeeDialog::Option>{{EditEmployeeDialog::Option::Kind::None, ""},
                                                     {EditEmployeeDialog::Option::Kind::Name, "Vendas"},
                                                     {EditEmployeeDialog::Option::Kind::Name, "Logística"},
                                                     {EditEmployeeDialog::Option::Kind::New, ""}}));
  EXPECT_EQ(editor.departmentChoice().get_active_text(), "Logística");
  EXPECT_FALSE(editor.newDepartmentField().get_mapped());
  editor.cancelButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return modal<EditEmployeeDialog>() == nullptr; }));

  // A bare record saved unchanged; an "admin" record keeps its role.
  backend.on("PUT", "/api/b2b/employees/:id", Reply::json(200, Json{{"user", "ok"}}));
  struct Case {
    std::size_t position;
    Json body;
  };
  // Missing values are sent as well: Bia's absent role goes out as "user" and the absent names as
  // empty strings. Position 2 is the admin, whose role must not fall back to "user".
  const std::vector<Case> cases = {{1, {{"role", "user"}, {"department", ""}, {"region", ""}}},
                                   {2, {{"role", "admin"}, {"department", ""}, {"region", ""}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const std::string id = EmployeeRow::idOf(tab.listedEmployee(c.position));
    EditEmployeeDialog& bare = openEditor(tab, c.position);
    EXPECT_EQ(bare.departmentChoice().get_active_text(), "Sem Setor");
    EXPECT_EQ(bare.regionChoice().get_active_text(), "Sem Região");
    bare.saveButton().clicked();
    ASSERT_TRUE(snackShows("Colaborador atualizado com sucesso!"));
    ASSERT_TRUE(test::pumpUntil([&] { return modal<EditEmployeeDialog>() == nullptr; }));
    auto sent = sentTo("PUT", "/api/b2b/employees/" + id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0].body), c.body);
    // The next case waits for the same message, so a bar left over from this one would satisfy it
    // too early.
    shell->messenger().clearSnackBars();
    // The save sets off a refresh of the tab; the next case may only look up its position once
    // that is over.
    ASSERT_TRUE(test::pumpUntil([&] { return !tab.refreshPending(); }));
  }
}

TEST_F(EmployeeDialogsTest, NewNamesAreCheckedOnSaveTrimmedAndKeptOnFailure) {
  EmployeesTab& tab = openTab(kBare);
  EditEmployeeDialog& editor = openEditor(tab);
  editor.departmentChoice().set_active_id("new");
  EXPECT_TRUE(editor.newDepartmentField().get_mapped());
  // Blanks alone count as no name, so the save stops in the dialog and no request goes out.
  editor.newDepartmentField().set_text("   ");
  editor.saveButton().clicked();
  EXPECT_TRUE(shows(editor, "Por favor, digite o nome do setor."));
  EXPECT_TRUE(editor.saveButton().get_sensitive());
  backend.roundTrip();
  EXPECT_TRUE(sentTo("PUT", "/api/b2b/employees/e1").empty());

  // A failure keeps every choice.
  backend.on("PUT", "/api/b2b/employees/e1", Reply::json(500, Json{{"error", "boom"}}));
  editor.newDepartmentField().set_text("  RH  ");
  editor.roleChoice().set_active_id("manager");
  editor.saveButton().clicked();
  // Checked without pumping, so the button must be disabled within the click itself, before a
  // second click could send the change again.
  EXPECT_FALSE(editor.saveButton().get_sensitive());
  ASSERT_TRUE(snackShows("Erro ao atualizar colaborador."));
  ASSERT_TRUE(test::pumpUntil([&] { return editor.saveButton().get_sensitive(); }));
  EXPECT_EQ(modal<EditEmployeeDialog>(), &editor);
  // The field keeps its outer blanks: trimming applies to the value sent, not to what was typed.
  EXPECT_EQ(editor.newDepartmentField().get_text(), "  RH  ");
  EXPECT_EQ(editor.roleChoice().get_active_id(), "manager");
  // A typed name survives another pick.
  editor.departmentChoice().set_active_id("none");
  editor.departmentChoice().set_active_id("new");
  EXPECT_EQ(editor.newDepartmentField().get_text(), "  RH  ");

  backend.on("PUT", "/api/b2b/employees/e1", Reply::json(200, Json{{"user", "ok"}}));
  const std::size_t namesBefore = requestsTo("GET", "/api/b2b/company/departments");
  shell->messenger().clearSnackBars();
  editor.saveButton().clicked();
  ASSERT_TRUE(snackShows("Colaborador atualizado com sucesso!"));
  ASSERT_TRUE(test::pumpUntil([&] { return modal<EditEmployeeDialog>() == nullptr; }));
  auto sent = sentTo("PUT", "/api/b2b/employees/e1");
  // One failed save and one good one. The blank name before them sent nothing.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Json::parse(sent[1].body), (Json{{"role", "manager"}, {"department", "RH"}, {"region", ""}}));
  // "RH" is a new department, so the names have to be read again for it to be offered. The test
  // asks for at least one more read, not an exact number.
  EXPECT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/api/b2b/company/departments") > namesBefore; }));
}

TEST_F(EmployeeDialogsTest, ClosingTheEditorMidSaveLeavesNoSnackBar) {
  EmployeesTab& tab = openTab(kBare);
  // Holds the request open, so that the dialog can be closed while the save is still under way.
  backend.on("PUT", "/api/b2b/employees/e1", Reply::never());
  EditEmployeeDialog& editor = openEditor(tab);
  editor.saveButton().clicked();
  // The request must have arrived before the cancel, or there would be nothing held to answer
  // later.
  ASSERT_TRUE(test::pumpUntil([&] { return sentTo("PUT", "/api/b2b/employees/e1").size() == 1; }));
  editor.cancelButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return modal<EditEmployeeDialog>() == nullptr; }));
  backend.answerHeld(Reply::json(200, Json{{"user", "ok"}}));
  // The console state still applies the change.
  ASSERT_TRUE(test::pumpUntil([&] { return provider().employees()[0].value("department", "?") == ""; }));
  // Gives a late snack bar time to appear before its absence is checked.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(EmployeeDialogsTest, ImportPreviewsTheFileOrRefusesIt) {
  EmployeesTab& tab = openTab(kBare);
  // Seven records behind a byte order mark, with a header that mixes ";" and ",". The blank line
  // added after the third record must not count as a record.
  std::string seven =
      "\xEF\xBB\xBF"
      "email;department,region\r\n";
  for (int i = 1; i <= 7; ++i) {
    seven += "p" + std::to_string(i) + "@acme.demo;Vendas,Sul\r\n";
    if (i == 3) seven += "\r\n";
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> texts;  // expected in the dialog
    const char* error;
  };
  // Five of the seven records are previewed, which leaves "+ 2" for the rest. Columns count from
  // 1: three letters stand before the bad byte in the latin-1 case, hence column 4. The NUL case
  // passes its length of 10, since the string would otherwise end at the NUL. A lone carriage
  // return does not end a line, so the last case is a header without data.
  const std::vector<Case> cases = {
      {"bom, mixed separators, seven CRLF lines and a blank one",
       seven,
       {"Prévia dos Colaboradores (7 registros):", "+ 2 colaboradores adicionais no arquivo", "p5@acme.demo"},
       nullptr},
      {"latin-1", "email\nJos\xE9@x.co\n", {}, "Erro ao ler arquivo: UTF-8 inválido na linha 2, coluna 4"},
      {"overlong", "email\n\xC0\xAF\n", {}, "Erro ao ler arquivo: UTF-8 inválido na linha 2, coluna 1"},
      {"surrogate", "email\na\xED\xA0\x80\n", {}, "Erro ao ler arquivo: UTF-8 inválido na linha 2, coluna 2"},
      {"nul", std::string("email\nab\0\n", 10), {}, "Erro ao ler arquivo: UTF-8 inválido na linha 2, coluna 3"},
      {"blanks only", " \r\n\t\n", {}, "O arquivo selecionado está vazio."},
      {"header only", "email,role\n", {}, "O arquivo precisa conter cabeçalho e pelo menos 1 linha de dados."},
      {"carriage returns only",
       "email\ra@b.co\r",
       {},
       "O arquivo precisa conter cabeçalho e pelo menos 1 linha de dados."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmployeeCsvImportDialog& dialog = openImport(tab);
    pick(dialog, writeFile("f" + std::to_string(++n) + ".csv", c.bytes));
    if (c.error) {
      EXPECT_EQ(dialog.error(), std::optional<std::string>(c.error));
      EXPECT_FALSE(dialog.confirmButton().get_sensitive());
      EXPECT_TRUE(shows(dialog, c.error));
    } else {
      EXPECT_FALSE(dialog.error());
      EXPECT_TRUE(dialog.confirmButton().get_sensitive());
      for (const std::string& text : c.texts) EXPECT_TRUE(shows(dialog, text)) << text;
      EXPECT_FALSE(shows(dialog, "p6@acme.demo")) << "five rows at most";
      // The content kept for sending loses only the three bytes of the mark; its line ends,
      // separators and blank line stay as they were.
      EXPECT_EQ(dialog.content(), std::optional<std::string>(seven.substr(3)));
    }
    EXPECT_EQ(chooser->openRequests().back().options.filters.at(0).patterns,
              (std::vector<std::string>{"*.csv", "*.txt"}));
    dialog.cancelButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return modal<EmployeeCsvImportDialog>() == nullptr; }));
  }
  // Previewing and cancelling must not send anything.
  EXPECT_TRUE(sentTo("POST", "/api/b2b/employees/bulk-update").empty());
}

TEST_F(EmployeeDialogsTest, ARefusedReplacementLeavesNothingToSendAndAFailedImportCanBeRetried) {
  EmployeesTab& tab = openTab(kBare);
  EmployeeCsvImportDialog& dialog = openImport(tab);
  const std::string good = "email,fullName\nnovo@acme.demo,Novo\n";
  pick(dialog, writeFile("good.csv", good));
  ASSERT_TRUE(dialog.confirmButton().get_sensitive());
  pick(dialog, writeFile("bad.csv", "email\n\xE9\n"));
  // A refused file also drops the one accepted before it; otherwise the confirm button could send
  // a file the user had meant to replace.
  EXPECT_FALSE(dialog.confirmButton().get_sensitive());
  EXPECT_FALSE(dialog.content());
  // Calling `clicked` from code emits the signal even on an insensitive button, so this checks
  // that the handler itself has nothing to send.
  dialog.confirmButton().clicked();
  backend.roundTrip();
  EXPECT_TRUE(sentTo("POST", "/api/b2b/employees/bulk-update").empty());

  pick(dialog, writeFile("good2.csv", good));
  backend.on("POST", "/api/b2b/employees/bulk-update", Reply::json(500, Json{{"error", "boom"}}));
  dialog.confirmButton().clicked();
  // Checked right after the click: the dialog cannot be left while the import runs, and both ways
  // out open again after the failure.
  EXPECT_FALSE(dialog.cancelButton().get_sensitive());
  EXPECT_FALSE(dialog.closeButton().get_sensitive());
  ASSERT_TRUE(test::pumpUntil([&] { return !dialog.isImporting(); }));
  EXPECT_TRUE(shows(dialog, "Erro ao importar colaboradores: Falha ao processar CSV no servidor."));
  EXPECT_TRUE(dialog.cancelButton().get_sensitive());
  EXPECT_TRUE(dialog.confirmButton().get_sensitive());

  backend.on("POST", "/api/b2b/employees/bulk-update",
             Reply::json(200, Json{{"createdCount", 3}, {"updatedCount", 2}, {"message", "ok"}}));
  const std::size_t listsBefore = requestsTo("GET", "/auth/company/users");
  dialog.confirmButton().clicked();
  ASSERT_TRUE(snackShows("Importação concluída: 3 criados, 2 atualizados com sucesso!"));
  // Checked without another wait, so the dialog must be gone, and the employee list requested
  // again, by the time the snack bar shows.
  EXPECT_EQ(modal<EmployeeCsvImportDialog>(), nullptr);
  EXPECT_GT(requestsTo("GET", "/auth/company/users"), listsBefore);
  auto sent = sentTo("POST", "/api/b2b/employees/bulk-update");
  ASSERT_EQ(sent.size(), 2u);
  // The retry sends the same body as the failed attempt, without the file being picked again.
  EXPECT_EQ(sent[0].body, sent[1].body);
  EXPECT_EQ(Json::parse(sent[1].body), (Json{{"csv", good}}));
  EXPECT_FALSE(sent[1].header("x-api-key").has_value());
}

TEST(EmployeeImportResultTest, CountsThatAreNotWholeNumbersGiveTheMessage) {
  const AppLocalizations& pt = lookupAppLocalizations(Locale("pt"));
  struct Case {
    nlohmann::json reply;
    const char* text;
  };
  // A missing count reads as 0, and 2.0 passes as the whole number 2. A negative, textual or
  // fractional count makes the counts unusable: the server's message is shown if there is one,
  // otherwise the general line. A reply that is not an object also gets the general line.
  const std::vector<Case> cases = {
      {{{"createdCount", 3}, {"updatedCount", 2}}, "Importação concluída: 3 criados, 2 atualizados com sucesso!"},
      {{{"message", "Feito"}}, "Importação concluída: 0 criados, 0 atualizados com sucesso!"},
      {{{"createdCount", 2.0}, {"updatedCount", 0}}, "Importação concluída: 2 criados, 0 atualizados com sucesso!"},
      {{{"createdCount", -1}, {"updatedCount", 0}, {"message", "Feito"}}, "Feito"},
      {{{"createdCount", "3"}, {"message", "Feito"}}, "Feito"},
      {{{"createdCount", 1.5}}, "Importação concluída com sucesso!"},
      {nlohmann::json::array(), "Importação concluída com sucesso!"},
      {nlohmann::json(), "Importação concluída com sucesso!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    EXPECT_EQ(EmployeeCsvImportDialog::resultText(c.reply, pt), c.text);
  }
  // A success without counts speaks the user's language too.
  EXPECT_EQ(EmployeeCsvImportDialog::resultText(nlohmann::json::array(), lookupAppLocalizations(Locale("en"))),
            "Import completed successfully!");
}

}  // namespace
}  // namespace quorlen::app
