/*
 * Runs the import from file choice to server reply, with the member fields as the single source of
 * what the dialog shows. A pick reads, decodes and parses the file, then either stores name, text
 * and rows together or clears them through `refuse`. Confirming sends the stored text and waits
 * with `importing_` set, which blocks further picks, dismissal and a second send from the buttons.
 * Each change of those fields is followed by `update`, which redraws the widgets from them. Work
 * that resumes after a wait checks the lifetime token before touching the dialog.
 */
#include "app/console/employee_csv_import_dialog.h"

#include <cmath>
#include <exception>

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/console/management_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "platform/services/file_chooser.h"
#include "platform/storage/file_reader.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// Used for parsing, for the preview loop and for the "+ N" line, so the three agree on how many
// people are shown.
constexpr std::size_t kImportPreviewRows = 5;
// Large enough for a company of tens of thousands of people.
constexpr std::size_t kImportMaxBytes = std::size_t(64) << 20;

// Returns a managed label, which the container it is packed into will own. It wraps by default;
// callers that need a single line turn wrapping off again.
Gtk::Label* importLabel(const std::string& text, const std::string& css = "") {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (!css.empty()) ui::addWidgetCss(*label, "label { " + css + " }");
  return label;
}

// Builds one person's line: a round initial, the name above the email, and department, region and
// role at the end. Name and email are shortened instead of wrapped, so a long value doesn't make
// the line taller.
Gtk::Widget* importPreviewLine(const EmployeeCsvFile::Row& row) {
  const EmployeeCsvFile::Preview p = EmployeeCsvFile::previewOf(row);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->set_border_width(6);
  std::string initial = "U";
  if (!p.name.empty()) {
    // `g_utf8_get_char` needs valid UTF-8, so it reads from a repaired copy, which must be freed.
    // "ana" gives "A" and "élia" gives "É"; an empty name keeps "U".
    gchar* valid = g_utf8_make_valid(p.name.data(), static_cast<gssize>(p.name.size()));
    char buffer[8] = {};
    // The function writes at most six bytes and no terminator, so the returned length decides how
    // much of the buffer is used.
    const int length = g_unichar_to_utf8(g_unichar_toupper(g_utf8_get_char(valid)), buffer);
    g_free(valid);
    initial.assign(buffer, static_cast<std::size_t>(length));
  }
  auto* badge = importLabel(initial, "font-weight: bold;");
  badge->set_size_request(28, 28);
  badge->set_xalign(0.5);
  ui::addWidgetCss(*badge, "label { background-color: alpha(currentColor, 0.12); border-radius: 14px; }");
  line->pack_start(*badge, Gtk::PACK_SHRINK);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* name = importLabel(p.name, "font-weight: bold;");
  name->set_line_wrap(false);
  ui::ShortenedText::ellipsize(*name);
  auto* email = importLabel(p.email, "opacity: 0.7;");
  email->set_line_wrap(false);
  ui::ShortenedText::ellipsize(*email);
  words->pack_start(*name, Gtk::PACK_SHRINK);
  words->pack_start(*email, Gtk::PACK_SHRINK);
  line->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  auto* tag = importLabel(p.department + " • " + p.region + " (" + p.role + ")", "font-size: 9pt;");
  tag->set_line_wrap(false);
  line->pack_end(*tag, Gtk::PACK_SHRINK);
  return line;
}

// A count as sent, when it is a whole number of at least 0.
std::optional<std::int64_t> importCount(const nlohmann::json& reply, const char* key, bool& valid) {
  auto found = reply.find(key);
  // A missing or null count is 0 and leaves `valid` as it was.
  if (found == reply.end() || found->is_null()) return 0;
  if (found->is_number_unsigned()) return static_cast<std::int64_t>(found->get<std::uint64_t>());
  // Parsed JSON stores non-negative whole numbers as unsigned, so this branch serves signed values
  // set from code. Negative ones fall through and are refused.
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::int64_t>();
  if (found->is_number_float()) {
    // Accepts 12.0 as 12 and refuses 12.5. The upper bound lies below 2^53, where a double still
    // holds each whole number exactly and the cast to 64 bits can't overflow.
    const double value = found->get<double>();
    if (std::isfinite(value) && value >= 0 && value == std::floor(value) && value < 9e15) {
      return static_cast<std::int64_t>(value);
    }
  }
  // The flag is cleared here and not set back to true anywhere, so one flag can cover several
  // calls.
  valid = false;
  return std::nullopt;
}

// A free function, so that the wait doesn't depend on the dialog. The text is taken by value and
// lives in the coroutine, while `provider` is a reference and must outlive the wait. `done`
// reaches into the dialog, hence the token check before it is called.
async::Task<void> runEmployeeImport(async::LifetimeToken::Weak alive, ManagementProvider& provider, std::string csv,
                                    std::function<void(std::optional<nlohmann::json>)> done) {
  async::Task<std::optional<nlohmann::json>> import = provider.importEmployeesCsv(std::move(csv));
  std::optional<nlohmann::json> reply = co_await import;
  if (!alive.alive()) co_return;
  done(std::move(reply));
}

}  // namespace

// {"createdCount": 3} reports 3 created and 0 updated. {"createdCount": -1, "message": "x"} fails
// the count check and gives "x". A reply that isn't an object gets the fixed text.
std::string EmployeeCsvImportDialog::resultText(const nlohmann::json& reply, const AppLocalizations& texts) {
  bool valid = reply.is_object();
  std::optional<std::int64_t> created;
  std::optional<std::int64_t> updated;
  if (valid) {
    created = importCount(reply, "createdCount", valid);
    updated = importCount(reply, "updatedCount", valid);
  }
  // Both counts hold a value here, because `importCount` returns nothing only when it also clears
  // `valid`.
  if (valid) return texts.empImportSuccessMsg(*created, *updated);
  if (reply.is_object() && reply.contains("message") && reply["message"].is_string()) {
    return reply["message"].get<std::string>();
  }
  return texts.empImportDone();
}

EmployeeCsvImportDialog::EmployeeCsvImportDialog(ManagementProvider& provider, const AppLocalizations& texts,
                                                 ui::DialogHandle<bool> handle,
                                                 std::function<void(const std::string&)> result)
    : ui::DialogBox(Gtk::ORIENTATION_VERTICAL, 12, 520),
      provider_(provider),
      texts_(texts),
      handle_(std::move(handle)),
      result_(std::move(result)) {
  set_border_width(20);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->pack_start(*Gtk::make_managed<Gtk::Image>("document-send-symbolic", Gtk::ICON_SIZE_DND), Gtk::PACK_SHRINK);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  titles->pack_start(*importLabel(texts_.empImportTitle(), "font-weight: bold; font-size: 13pt;"), Gtk::PACK_SHRINK);
  titles->pack_start(*importLabel(texts_.empImportSubtitle(), "opacity: 0.7;"), Gtk::PACK_SHRINK);
  header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_image(*Gtk::make_managed<Gtk::Image>("window-close-symbolic", Gtk::ICON_SIZE_BUTTON));
  close_.get_accessible()->set_name(texts_.empCancel());
  close_.set_valign(Gtk::ALIGN_START);
  // Closing is refused while an import runs, as with the cancel button below, so the dialog stays
  // to show a failure.
  close_.signal_clicked().connect([this] {
    if (!importing_) handle_.dismiss();
  });
  header->pack_end(close_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  auto* info = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  info->pack_start(*Gtk::make_managed<Gtk::Image>("dialog-information-symbolic", Gtk::ICON_SIZE_MENU),
                   Gtk::PACK_SHRINK);
  info->pack_start(*importLabel(texts_.empImportInfo()), Gtk::PACK_EXPAND_WIDGET);
  ui::addWidgetCss(*info, "box { background-color: alpha(#2196F3, 0.12); border-radius: 8px; padding: 10px; }");
  pack_start(*info, Gtk::PACK_SHRINK);

  auto* pickContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  pickContent->set_border_width(16);
  pickContent->pack_start(*Gtk::make_managed<Gtk::Image>("folder-download-symbolic", Gtk::ICON_SIZE_DIALOG),
                          Gtk::PACK_SHRINK);
  auto* pickText = importLabel(texts_.empImportPick(), "font-weight: bold;");
  pickText->set_xalign(0.5);
  pickContent->pack_start(*pickText, Gtk::PACK_SHRINK);
  auto* format = importLabel("Formato: email,department,region,role,fullName", "opacity: 0.6; font-size: 9pt;");
  format->set_xalign(0.5);
  pickContent->pack_start(*format, Gtk::PACK_SHRINK);
  pick_.add(*pickContent);
  pick_.get_accessible()->set_name(texts_.empImportPick());
  // `change_` starts the same pick. `update` shows this button while no file is held and the file
  // bar, with `change_` in it, once there is one.
  pick_.signal_clicked().connect([this] {
    if (!importing_) tasks_.spawn(pickCsvFile());
  });
  pack_start(pick_, Gtk::PACK_SHRINK);

  fileBar_.pack_start(*Gtk::make_managed<Gtk::Image>("text-x-generic-symbolic", Gtk::ICON_SIZE_BUTTON),
                      Gtk::PACK_SHRINK);
  fileLabel_.set_xalign(0);
  ui::ShortenedText::ellipsize(fileLabel_);
  fileBar_.pack_start(fileLabel_, Gtk::PACK_EXPAND_WIDGET);
  change_.set_label(texts_.empImportChange());
  change_.signal_clicked().connect([this] {
    if (!importing_) tasks_.spawn(pickCsvFile());
  });
  fileBar_.pack_end(change_, Gtk::PACK_SHRINK);
  pack_start(fileBar_, Gtk::PACK_SHRINK);
  pack_start(preview_, Gtk::PACK_SHRINK);

  errorBox_.pack_start(*Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
  errorLabel_.set_xalign(0);
  errorLabel_.set_line_wrap(true);
  ui::addWidgetCss(errorLabel_, "label { color: #F44336; }");
  errorBox_.pack_start(errorLabel_, Gtk::PACK_EXPAND_WIDGET);
  ui::addWidgetCss(errorBox_, "box { background-color: alpha(#F44336, 0.1); border-radius: 8px; padding: 10px; }");
  pack_start(errorBox_, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  cancel_.set_label(texts_.empCancel());
  cancel_.signal_clicked().connect([this] {
    if (!importing_) handle_.dismiss();
  });
  // The check mark and the spinner share the confirm button; `update` shows one of them at a time,
  // depending on `importing_`.
  checkMark_ = Gtk::make_managed<Gtk::Image>("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  spinner_ = Gtk::make_managed<ActivitySpinner>(16);
  confirmContent_.pack_start(*checkMark_, Gtk::PACK_SHRINK);
  confirmContent_.pack_start(*spinner_, Gtk::PACK_SHRINK);
  confirmContent_.pack_start(*Gtk::make_managed<Gtk::Label>(texts_.empImportConfirm()), Gtk::PACK_SHRINK);
  confirm_.add(confirmContent_);
  confirm_.get_accessible()->set_name(texts_.empImportConfirm());
  confirm_.signal_clicked().connect([this] { submitImport(); });
  buttons->pack_start(cancel_, Gtk::PACK_SHRINK);
  buttons->pack_start(confirm_, Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  // `show_all` reveals everything, including the error box and the spinner, so `update` has to
  // come after it to hide what the empty starting state doesn't need.
  show_all();
  update();
}

EmployeeCsvImportDialog::~EmployeeCsvImportDialog() = default;

// Redraws every state-dependent widget from the fields and changes none of those fields, so it can
// be called after any change. The preview is rebuilt from nothing each time.
void EmployeeCsvImportDialog::update() {
  const bool chosen = fileName_.has_value();
  pick_.set_visible(!chosen);
  pick_.set_sensitive(!importing_);
  fileBar_.set_visible(chosen);
  fileLabel_.set_text(ui::PlainText::sanitize(fileName_.value_or("")));
  change_.set_sensitive(!importing_);
  close_.set_sensitive(!importing_);
  cancel_.set_sensitive(!importing_);
  // The same conditions that `submitImport` checks, except that there they also hold for a call
  // that doesn't come from an enabled button.
  confirm_.set_sensitive(chosen && content_ && !content_->empty() && !importing_);
  checkMark_->set_visible(!importing_);
  spinner_->set_visible(importing_);
  if (importing_) {
    spinner_->start();
  } else {
    spinner_->stop();
  }
  errorBox_.set_visible(error_.has_value());
  errorLabel_.set_text(ui::PlainText::sanitize(error_.value_or("")));

  // The old box leaves its parent before it is destroyed, and its managed children go with it.
  // With no file chosen, the function then returns with `preview_` empty and hidden.
  if (previewContent_) preview_.remove(*previewContent_);
  previewContent_.reset();
  preview_.set_visible(chosen);
  if (!chosen) return;
  previewContent_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  Gtk::Box& content = *previewContent_;
  preview_.pack_start(content, Gtk::PACK_SHRINK);
  content.pack_start(
      *importLabel(texts_.empImportPreviewHeader(static_cast<std::int64_t>(rowCount_)), "font-weight: bold;"),
      Gtk::PACK_SHRINK);
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  ui::addWidgetCss(*frame, "box { border: 1px solid alpha(currentColor, 0.2); border-radius: 8px; }");
  for (std::size_t i = 0; i < previewRows_.size() && i < kImportPreviewRows; ++i) {
    if (i > 0) frame->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    frame->pack_start(*importPreviewLine(previewRows_[i]), Gtk::PACK_SHRINK);
  }
  content.pack_start(*frame, Gtk::PACK_SHRINK);
  // `rowCount_` covers the whole file while `previewRows_` holds the first few: 12 people show
  // five lines and "+ 7".
  if (rowCount_ > kImportPreviewRows) {
    content.pack_start(
        *importLabel("+ " + std::to_string(rowCount_ - kImportPreviewRows) + " colaboradores adicionais no arquivo",
                     "font-style: italic; opacity: 0.7;"),
        Gtk::PACK_SHRINK);
  }
  // The widgets made above start hidden, so they need showing after each rebuild.
  preview_.show_all();
}

// Ends a failed pick. With no file name the pick button comes back, with no content the confirm
// button is disabled, and the message appears in the error box.
void EmployeeCsvImportDialog::refuse(std::string message) {
  // Nothing of an earlier file stays to be sent by mistake.
  fileName_.reset();
  content_.reset();
  previewRows_.clear();
  rowCount_ = 0;
  error_ = std::move(message);
  update();
}

// Wraps `readCsvFile` so that `picksEnded_` goes up at one place, whichever of its early returns
// was taken. The token is taken before the wait, since the dialog may be gone afterwards.
async::Task<void> EmployeeCsvImportDialog::pickCsvFile() {
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  async::Task<void> read = readCsvFile();
  co_await read;
  if (alive.alive()) ++picksEnded_;
}

async::Task<void> EmployeeCsvImportDialog::readCsvFile() {
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  // Without a registered chooser the pick ends quietly, with no message and the current state
  // kept.
  if (!sl().isRegistered<services::FileChooser>()) co_return;
  std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
  services::OpenFileOptions options;
  options.title = texts_.empImportPick();
  options.filters.push_back(services::FileFilter{"CSV", {"*.csv", "*.txt"}, {}});
  std::optional<std::filesystem::path> path;
  try {
    path = co_await chooser->openFile(std::move(options));
  } catch (const std::exception& e) {
    // The failure may also arrive after the dialog is gone, so the handler checks the token before
    // calling `refuse`.
    if (alive.alive()) refuse(std::string("Erro ao ler arquivo: ") + e.what());
    co_return;
  }
  // A cancelled chooser returns no path. That isn't an error: a file picked earlier stays chosen,
  // with its preview.
  if (!alive.alive() || !path) co_return;
  std::string bytes;
  try {
    bytes = co_await storage::FileReader::read(*path, kImportMaxBytes);
  } catch (const std::exception& e) {
    if (alive.alive()) refuse(std::string("Erro ao ler arquivo: ") + e.what());
    co_return;
  }
  if (!alive.alive()) co_return;
  // From here on nothing waits, so the dialog can't go away between these steps and one token
  // check covers them all.
  EmployeeCsvFile::Decoded decoded = EmployeeCsvFile::decode(std::move(bytes));
  if (!decoded.text) {
    refuse("Erro ao ler arquivo: " + decoded.error);
    co_return;
  }
  EmployeeCsvFile::Parsed parsed = EmployeeCsvFile::parse(*decoded.text, kImportPreviewRows);
  if (parsed.error) {
    refuse(*parsed.error);
    co_return;
  }
  // The fields change only once every check has passed, so name, text, rows and count describe the
  // same file. The rows own their strings, so moving the text away doesn't affect them.
  fileName_ = path->filename().string();
  content_ = std::move(*decoded.text);
  previewRows_ = std::move(parsed.rows);
  rowCount_ = parsed.rowCount;
  error_.reset();
  update();
}

void EmployeeCsvImportDialog::submitImport() {
  if (importing_ || !content_ || content_->empty()) return;
  // Set before the request starts, so `update` swaps in the spinner and a second click returns at
  // the guard above.
  importing_ = true;
  error_.reset();
  update();
  // Captures `this` without a check of its own; it relies on `runEmployeeImport` calling it only
  // while the dialog is alive.
  std::function<void(std::optional<nlohmann::json>)> done = [this](std::optional<nlohmann::json> reply) {
    // No reply means failure. The file stays loaded, and clearing `importing_` enables confirm
    // again, so the administrator can retry without another pick.
    if (!reply) {
      importing_ = false;
      error_ = texts_.empImportServerFailed();
      update();
      return;
    }
    // The text and the callback are copied to locals first, because closing may destroy the dialog
    // and its members. After `close` only these locals are used.
    const std::string text = resultText(*reply, texts_);
    auto result = result_;
    handle_.close(true);
    if (result) result(text);
  };
  // Detached: the console state finishes its reload whatever happens to the dialog.
  async::detach(runEmployeeImport(lifetime_.weak(), provider_, *content_, std::move(done)));
}

}  // namespace quorlen::app
