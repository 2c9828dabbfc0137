#include "app/core/controls/help_tooltip_widget.h"

#include <memory>

#include <glibmm/fileutils.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "app/core/controls/help_markdown_renderer.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialogs.h"

namespace quorlen::app {
namespace {

std::filesystem::path& assetsDir() {
  static auto* dir = new std::filesystem::path("assets");
  return *dir;
}

std::function<std::string()>& languageSource() {
  static auto* source = new std::function<std::string()>();
  return *source;
}

bool readPage(const std::filesystem::path& path, std::string& out) {
  try {
    out = Glib::file_get_contents(path.string());
    return true;
  } catch (const Glib::Error&) {
    return false;
  }
}

std::unique_ptr<Gtk::Widget> buildSheet(const std::string& markdown, ui::DialogHandle<bool> handle, int height) {
  auto sheet = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  sheet->get_style_context()->add_class("help-sheet");
  sheet->property_margin() = 20;
  if (height > 0) sheet->set_size_request(-1, height);

  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->set_relief(Gtk::RELIEF_NONE);
  close->set_halign(Gtk::ALIGN_END);
  close->signal_clicked().connect([handle] { handle.close(true); });
  sheet->pack_start(*close, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* view = Gtk::make_managed<Gtk::TextView>();
  view->set_editable(false);
  view->set_cursor_visible(false);
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view->property_margin() = 16;
  HelpMarkdownRenderer::render(markdown, view->get_buffer());
  scroller->add(*view);
  sheet->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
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

void HelpTooltipWidget::setLanguageSource(std::function<std::string()> source) { languageSource() = std::move(source); }

std::string HelpTooltipWidget::loadPage(const std::string& topic, const std::string& languageCode) {
  std::string text;
  auto dir = assetsDir() / "help";
  if (readPage(dir / ("faq_" + topic + "_" + languageCode + ".md"), text)) return text;
  if (readPage(dir / ("faq_" + topic + "_en.md"), text)) return text;
  return "# Error\n\nCould not load help content for " + topic + ".";
}

void HelpTooltipWidget::on_clicked() {
  std::string language = languageSource() ? languageSource()() : std::string("en");
  // Pages are a few kilobytes of local assets; reading them here is not a wait the user can see.
  std::string page = loadPage(topic_, language);
  if (!get_mapped()) return;
  int height = get_toplevel() ? static_cast<int>(get_toplevel()->get_allocated_height() * 0.6) : -1;
  ui::DialogBuilder<bool> builder = [page, height](ui::DialogHandle<bool> handle) {
    return buildSheet(page, std::move(handle), height);
  };
  async::detach(ui::showBottomSheet<bool>(*this, std::move(builder)));
}

}  // namespace quorlen::app
