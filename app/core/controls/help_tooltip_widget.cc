/*
 * A button that reads a topic's help page and shows it in a bottom sheet. A click settles the
 * language and spawns openSheet, which awaits loadPage and passes the text to buildSheet through a
 * dialog builder. loadPage tries its candidate files in order and ends with a built-in error text,
 * so a missing page still gives a sheet. reading_ covers the time from the click to the end of the
 * read. The asset directory is one value shared by all the buttons.
 */
#include "app/core/controls/help_tooltip_widget.h"

#include <memory>
#include <optional>
#include <vector>

#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "app/core/controls/help_markdown_renderer.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/preferences/language_provider.h"
#include "platform/log/log.h"
#include "platform/storage/file_reader.h"
#include "platform/storage/storage_error.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"

namespace quorlen::app {
namespace {

// Allocated once and never destroyed, so the path stays usable while other statics are torn down
// at exit. Until it is set, it is relative to the working directory.
std::filesystem::path& assetsDir() {
  static auto* dir = new std::filesystem::path("assets");
  return *dir;
}

// Pages are a few kilobytes; anything far larger is not a help page.
constexpr std::size_t kMaxPageBytes = 1024 * 1024;

std::string validUtf8(std::string text) {
  // With a length given, an embedded NUL also counts as invalid and gets replaced, so the
  // zero-terminated result below holds the whole page.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string repaired(valid);
  g_free(valid);
  return repaired;
}

std::unique_ptr<Gtk::Widget> buildSheet(const std::string& markdown, ui::DialogHandle<bool> handle, int height) {
  auto sheet = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  sheet->get_style_context()->add_class("help-sheet");
  sheet->property_margin() = 20;
  // The height is a minimum; zero or less leaves the sheet at its natural height.
  if (height > 0) sheet->set_size_request(-1, height);

  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->set_relief(Gtk::RELIEF_NONE);
  close->set_halign(Gtk::ALIGN_END);
  // The lambda keeps its own copy of the handle, as the button outlives this call.
  close->signal_clicked().connect([handle] { handle.close(true); });
  sheet->pack_start(*close, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // A wrapped text view asks for the width it was last laid out at; an
  // external sideways policy lets it narrow with the window again.
  scroller->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  auto* view = Gtk::make_managed<Gtk::TextView>();
  view->set_editable(false);
  view->set_cursor_visible(false);
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view->property_margin() = 16;
  // The document reads on the sheet's own background, not in a box of its own.
  ui::addWidgetCss(*view, "textview, textview text { background-color: transparent; }");
  HelpMarkdownRenderer::render(markdown, view->get_buffer());
  scroller->add(*view);
  sheet->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  // GTK 3 widgets start hidden, so the sheet and its children must be shown explicitly.
  sheet->show_all();
  return sheet;
}

}  // namespace

HelpTooltipWidget::HelpTooltipWidget(std::string topic) : topic_(std::move(topic)) {
  icon_.set_from_icon_name("help-about-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon_.set_pixel_size(20);
  set_image(icon_);
  set_relief(Gtk::RELIEF_NONE);
  set_tooltip_text("Ajuda / Help");
  get_style_context()->add_class("help-tooltip");
}

void HelpTooltipWidget::setAssetsDirectory(std::filesystem::path directory) { assetsDir() = std::move(directory); }

const std::filesystem::path& HelpTooltipWidget::assetsDirectory() { return assetsDir(); }

// The arguments are taken by value so that the coroutine owns them across the await.
async::Task<std::string> HelpTooltipWidget::loadPage(std::string topic, std::string languageCode) {
  auto dir = assetsDir() / "help";
  std::vector<std::filesystem::path> pages;
  pages.push_back(dir / ("faq_" + topic + "_" + languageCode + ".md"));
  // Topic "x" in "pt" tries faq_x_pt.md, then faq_x_en.md; in "en" it has just the one file to
  // try.
  if (languageCode != "en") pages.push_back(dir / ("faq_" + topic + "_en.md"));
  for (const auto& page : pages) {
    std::optional<std::string> text;
    try {
      auto read = storage::FileReader::read(page, kMaxPageBytes);
      text = co_await read;
    } catch (const storage::StorageError& e) {
      log::debug(e.what());
    }
    // The optional tells a failed read from an empty page: an empty page is returned as it is, and
    // only a failure moves on to the next file.
    if (text) co_return validUtf8(std::move(*text));
  }
  log::warning("No help page for topic " + topic);
  co_return "# Error\n\nCould not load help content for " + topic + ".";
}

void HelpTooltipWidget::on_clicked() {
  // A click while the page is still being read opens no second sheet.
  if (reading_) return;
  // Set before the task starts, so that openSheet's reset comes after it even if the read ends at
  // once.
  reading_ = true;
  tasks_.spawn(openSheet(activeLanguageCode()));
}

// The texts in force around the button come first, then the language provider's locale, then a
// fixed code.
std::string HelpTooltipWidget::activeLanguageCode() const {
  if (const AppLocalizations* l10n = AppLocalizations::of(*this)) return l10n->localeName();
  if (auto* language = ui::StateScope::maybeRead<LanguageProvider>(*this)) return language->locale().languageCode();
  // Outside the app's scopes the app speaks its fallback language.
  return "pt";
}

async::Task<void> HelpTooltipWidget::openSheet(std::string languageCode) {
  auto load = loadPage(topic_, std::move(languageCode));
  std::string page = co_await load;
  // Cleared before the mapped check, so a button hidden during the read answers clicks when it is
  // shown again.
  reading_ = false;
  if (!get_mapped()) co_return;
  // The sheet takes 60 % of the window's height: 540 pixels of 900.
  int height = get_toplevel() ? static_cast<int>(get_toplevel()->get_allocated_height() * 0.6) : -1;
  ui::DialogBuilder<bool> builder = [page = std::move(page), height](ui::DialogHandle<bool> handle) {
    return buildSheet(page, std::move(handle), height);
  };
  // Detached, so this task ends without waiting for the sheet to close.
  async::detach(ui::showBottomSheet<bool>(*this, std::move(builder)));
}

}  // namespace quorlen::app
