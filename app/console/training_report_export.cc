/*
 * Downloads the report with the current user's credentials, makes its cells harmless to
 * spreadsheets, and passes the text to a separate task that asks for a place and writes the file.
 * The console may be destroyed during any wait, so run() and save() call exportConsoleShown()
 * before using it afterwards. Both turn a std::exception into a red message, and end silently if
 * the console is no longer shown.
 */
#include "app/console/training_report_export.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app/console/console_language.h"
#include "app/console/csv_formula_guard.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/async/glib_ptr.h"
#include "platform/async/offload.h"
#include "platform/http/client.h"
#include "platform/services/file_chooser.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The order matters: `alive` is tested first, so a console that has been destroyed is not
// dereferenced.
bool exportConsoleShown(Gtk::Widget* console, const async::LifetimeToken::Weak& alive) {
  return alive.alive() && ui::WidgetLifetime::pageShown(*console);
}

}  // namespace

async::Task<void> TrainingReportExport::writeFile(std::filesystem::path target, std::string content) {
  // The closure owns the path and the text, so the worker thread shares no strings with the
  // caller.
  auto write = [target = std::move(target), content = std::move(content)] {
    auto file = glib::ObjectPtr<GFile>::adopt(g_file_new_for_path(target.c_str()));
    glib::ErrorPtr error;
    // GIO writes a temporary file beside the target and renames it over.
    if (!g_file_replace_contents(file.get(), content.data(), content.size(), nullptr, FALSE, G_FILE_CREATE_NONE,
                                 nullptr, nullptr, error.out())) {
      throw std::runtime_error(error ? error->message : "write failed");
    }
  };
  co_await async::offload(std::move(write));
}

// Ends once save() has been started, so its completion does not mean that a file exists.
async::Task<void> TrainingReportExport::run(Gtk::Widget* console, async::LifetimeToken::Weak alive) {
  std::string failure;
  try {
    auto api = sl().get<services::ApiService>();
    auto auth = sl().get<services::AuthService>();
    const auto& user = auth->currentUser();
    // Token and key are read before the download's wait, so switching the tenant meanwhile does
    // not change this request. With nobody signed in there is no token.
    std::optional<std::string> token = user ? user->token() : std::nullopt;
    std::optional<std::string> apiKey;
    // An empty key is passed on as no key at all.
    if (!auth->currentApiKey().empty()) apiKey = auth->currentApiKey();
    http::Request request("GET", api->baseUrl() + "/analytics/export");
    request.headers = api->getHeaders(token, apiKey);
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (!exportConsoleShown(console, alive)) co_return;
    const AppLocalizations& texts = ConsoleLanguage::of(*console);
    // Only 200 counts as a report; any other status, even another 2xx, is shown with its number
    // and nothing is saved.
    if (reply.status() != 200) {
      ui::SnackBar::show(*console, texts.consoleExportError() + std::to_string(reply.status()), ui::colors::red);
      co_return;
    }
    // Learners typed some of these names: a spreadsheet must not run them.
    std::string content = CsvFormulaGuard::neutralise(reply.body());
    // Not part of this task: a console's scope would close the dialog with
    // the console.
    async::detach(save(console, alive, texts.consoleSaveCsvTitle(), std::move(content)));
    co_return;
  } catch (const std::exception& e) {
    // Copied because the exception ends with this block, while the message is shown after it.
    failure = e.what();
  }
  if (!exportConsoleShown(console, alive)) co_return;
  ui::SnackBar::show(*console, ConsoleLanguage::of(*console).consoleExportException() + failure, ui::colors::red);
}

// Takes its texts by value because it runs on after run() has finished and its locals are gone.
async::Task<void> TrainingReportExport::save(Gtk::Widget* console, async::LifetimeToken::Weak alive, std::string title,
                                             std::string content) {
  std::string failure;
  try {
    // Gives the failure message a readable cause when no chooser has been registered.
    if (!sl().isRegistered<services::FileChooser>()) throw std::runtime_error("no save dialog available");
    std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
    services::SaveFileOptions options;
    options.title = std::move(title);
    options.suggestedName = kFileName;
    options.filters.push_back({"CSV", {"*.csv"}, {"text/csv"}});
    std::optional<std::filesystem::path> path = co_await chooser->saveFile(std::move(options));
    // A cancelled dialog is no failure, so it ends without a message.
    if (!path) co_return;
    // The place was chosen: the report is written even if the console has gone.
    std::filesystem::path target = *path;
    // `target` is a copy: it is moved away here, while `path` is still needed for the message
    // below.
    co_await writeFile(std::move(target), std::move(content));
    if (!exportConsoleShown(console, alive)) co_return;
    ui::SnackBar::show(*console, ConsoleLanguage::of(*console).consoleReportSaved() + path->string(),
                       ui::colors::green);
    co_return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!exportConsoleShown(console, alive)) co_return;
  ui::SnackBar::show(*console, ConsoleLanguage::of(*console).consoleExportException() + failure, ui::colors::red);
}

}  // namespace quorlen::app
