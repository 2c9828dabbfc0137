/*
 * Builds the help page and runs its modals. build() lays out the page again for each language,
 * while the buttons are members that keep their click handlers and move into the new layout. A
 * click passes through showHelpModal() or showAbout(), which share the flag modalOpen_, and spawns
 * a task that loads the content, checks that the page is still shown, opens the modal and waits
 * until it closes. The modal's builder stores its handle, through which the destructor closes
 * whatever is still open.
 */
#include "app/account/help_support_screen.h"

#include <utility>

#include <atkmm/object.h>
#include <gdkmm/pixbufloader.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/textview.h>

#include "app/account/settings_page_bar.h"
#include "app/core/controls/help_markdown_renderer.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/log/log.h"
#include "platform/storage/file_reader.h"
#include "platform/storage/storage_error.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/widget_disposal.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

constexpr double kHelpSheetShare = 0.8;
constexpr int kLogoSize = 50;
// The logo is a small picture; anything far larger is not it.
constexpr std::size_t kMaxLogoBytes = 1024 * 1024;

// The label is managed, so the container it is packed into owns it. WRAP_WORD_CHAR also breaks
// inside a word that is wider than the line, which keeps a long word from forcing the page wider.
Gtk::Label& helpPageLabel(const std::string& text, bool wrap = true) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_xalign(0);
  if (wrap) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  return *label;
}

// A GTK widget can have only one parent. On a rebuild the entry still sits in the previous column,
// and pack_start would refuse it unless it is taken out first.
void moveHelpPageWidget(Gtk::Box& into, Gtk::Widget& widget, bool expand = false) {
  if (auto* parent = widget.get_parent()) parent->remove(widget);
  into.pack_start(widget, expand ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
}

// Falls back to Portuguese when no localizations are found for the widget, so callers need no null
// check.
const AppLocalizations& helpPageTexts(const Gtk::Widget& widget) {
  const AppLocalizations* l10n = AppLocalizations::of(widget);
  return l10n ? *l10n : lookupAppLocalizations(Locale("pt"));
}

}  // namespace

// body_ is declared after the buttons that build() uses, so they exist before it is constructed
// and outlive it on destruction.
HelpSupportScreen::HelpSupportScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& rebuilder) { return build(rebuilder); }) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("help-support-screen");

  backIcon_.set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.set_image(backIcon_);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.signal_clicked().connect([this] {
    if (ui::Route* route = ui::Route::of(*this)) route->leave();
  });
  // The title is read when tapped, so it is the one of the language shown.
  sso_.signal_clicked().connect([this] { showHelpModal("sso", helpPageTexts(*this).helpSsoSettings()); });
  lrs_.signal_clicked().connect([this] { showHelpModal("lrs", helpPageTexts(*this).helpLrsIntegration()); });
  about_.signal_clicked().connect([this] { showAbout(); });

  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

// The tasks are cancelled before the handles are dismissed, so that no task is left waiting on a
// modal this closes. They must also end while the page exists, because the guard in each of them
// writes to modalOpen_.
HelpSupportScreen::~HelpSupportScreen() {
  tasks_.cancelAll();
  for (auto* handle : {&sheet_, &aboutDialog_}) {
    // The optional is empty until a modal of that kind was first built, and afterwards keeps its
    // handle even once the modal has closed, hence both tests.
    if (*handle && (*handle)->isOpen()) (*handle)->dismiss();
  }
}

std::unique_ptr<Gtk::Widget> HelpSupportScreen::build(ui::Rebuilder& rebuilder) {
  // watch() ties this build to the active language, and is called only where a localization scope
  // exists. Outside one the page is built in Portuguese.
  const AppLocalizations& l10n =
      LocalizationScope::of(*this) ? AppLocalizations::watch(rebuilder) : lookupAppLocalizations(Locale("pt"));
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);

  page->pack_start(*Gtk::make_managed<SettingsPageBar>(back_, l10n.helpBack(), l10n.helpTitle()), Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->property_margin() = 20;

  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->get_style_context()->add_class("card");
  card->set_margin_bottom(16);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("help-browser-symbolic", Gtk::ICON_SIZE_DIALOG);
  // One step above the application priority, so this colour wins over a rule of the application's
  // stylesheet.
  ui::addWidgetCss(*icon, "image { color: " + ui::colors::blueAccent.css() + "; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  card->pack_start(*icon, Gtk::PACK_SHRINK);
  Gtk::Label& cardTitle = helpPageLabel(l10n.helpCardTitle());
  cardTitle.set_xalign(0.5);
  cardTitle.set_justify(Gtk::JUSTIFY_CENTER);
  ui::addWidgetCss(cardTitle, "label { font-weight: bold; font-size: larger; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  card->pack_start(cardTitle, Gtk::PACK_SHRINK);
  Gtk::Label& cardText = helpPageLabel(l10n.helpCardText());
  cardText.set_xalign(0.5);
  cardText.set_justify(Gtk::JUSTIFY_CENTER);
  card->pack_start(cardText, Gtk::PACK_SHRINK);
  column->pack_start(*card, Gtk::PACK_SHRINK);

  setUpEntry(sso_, "security-high-symbolic", l10n.helpSsoSettings());
  setUpEntry(lrs_, "drive-harddisk-symbolic", l10n.helpLrsIntegration());
  setUpEntry(about_, "dialog-information-symbolic", l10n.helpAboutApp());
  for (Gtk::Button* entry : {&sso_, &lrs_, &about_}) moveHelpPageWidget(*column, *entry);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without sideways scrolling the column gets the width of the window, which is what makes the
  // labels wrap.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*column);
  page->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  return page;
}

// Fills a button that lives as long as the page with an icon, the title and an arrow. The old
// content has to go first because a button holds a single child.
void HelpSupportScreen::setUpEntry(Gtk::Button& button, const char* icon, const std::string& title) {
  // A language switch lays the entry out anew.
  ui::WidgetDisposal::takeOutChild(button);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  line->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR), Gtk::PACK_SHRINK);
  line->pack_start(helpPageLabel(title), Gtk::PACK_EXPAND_WIDGET);
  line->pack_start(*Gtk::make_managed<Gtk::Image>("go-next-symbolic", Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
  button.add(*line);
  button.set_relief(Gtk::RELIEF_NONE);
  // The button has a box instead of a text label, so its name for screen readers is set by hand,
  // and anew in each language.
  button.get_accessible()->set_name(title);
}

bool HelpSupportScreen::isOpen() const { return ui::WidgetLifetime::pageShown(*this); }

// One help sheet or about dialog at a time: clicks while one loads or shows
// open nothing more.
void HelpSupportScreen::showHelpModal(std::string key, std::string title) {
  if (modalOpen_) return;
  // Set before the task is spawned rather than inside it, so a second click is refused however
  // late the task begins. From here on the guard in the task is what clears it.
  modalOpen_ = true;
  // The language is taken at the click, like the title, so a switch during loading cannot mix a
  // title in one language with a page requested in another.
  tasks_.spawn(runHelpModal(std::move(key), std::move(title), helpPageTexts(*this).localeName()));
}

// Writes through a plain pointer, so the task holding this guard must not outlive the page.
HelpSupportScreen::ModalOpen::~ModalOpen() { page->modalOpen_ = false; }

// Loads the page text, then shows it and stays suspended until the sheet closes. The guard lives
// in the coroutine for that whole time, so modalOpen_ covers both the loading and the showing.
async::Task<void> HelpSupportScreen::runHelpModal(std::string key, std::string title, std::string languageCode) {
  ModalOpen open(this);
  auto load = HelpTooltipWidget::loadPage(std::move(key), std::move(languageCode));
  std::string markdown = co_await load;
  // The page may have been left during the load. Returning here still clears the flag through the
  // guard.
  if (!isOpen()) co_return;
  Gtk::Widget* window = get_toplevel();
  // get_toplevel() returns the topmost widget even when that is no window, hence the second test.
  // A window 801 pixels high gives 640, as the cast drops the fraction of 640.8; without a window,
  // -1 makes buildHelpSheet() leave the height alone.
  const int height =
      window && window->get_is_toplevel() ? static_cast<int>(window->get_allocated_height() * kHelpSheetShare) : -1;
  ui::DialogBuilder<bool> builder = [this, title = std::move(title), markdown = std::move(markdown),
                                     height](ui::DialogHandle<bool> handle) {
    return buildHelpSheet(title, markdown, height, std::move(handle));
  };
  ui::ModalOptions options;
  options.transparentBackground = true;
  async::Task<std::optional<bool>> sheet = ui::showBottomSheet<bool>(*this, std::move(builder), options);
  // The result is ignored: the close button and a dismissal end the same way. The wait itself
  // matters, since returning earlier would let a second modal open over this one.
  co_await sheet;
}

std::unique_ptr<Gtk::Widget> HelpSupportScreen::buildHelpSheet(const std::string& title, const std::string& markdown,
                                                               int height, ui::DialogHandle<bool> handle) {
  // Copied rather than moved, because the close button below captures the handle as well.
  sheet_ = handle;
  const AppLocalizations& l10n = helpPageTexts(*this);
  auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  panel->get_style_context()->add_class("page");
  panel->get_style_context()->add_class("help-support-sheet");
  ui::addWidgetCss(*panel, ".help-support-sheet { border-radius: 20px 20px 0 0; padding: 20px; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // Only the height is requested; -1 leaves the width to the sheet.
  if (height > 0) panel->set_size_request(-1, height);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  Gtk::Label& heading = helpPageLabel(title);
  ui::addWidgetCss(heading, "label { font-weight: bold; font-size: larger; }",
                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  header->pack_start(heading, Gtk::PACK_EXPAND_WIDGET);
  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->set_relief(Gtk::RELIEF_NONE);
  close->set_tooltip_text(l10n.helpClose());
  close->get_accessible()->set_name(l10n.helpClose());
  close->signal_clicked().connect([handle] { handle.close(true); });
  header->pack_start(*close, Gtk::PACK_SHRINK);
  panel->pack_start(*header, Gtk::PACK_SHRINK);
  panel->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // A wrapped text view asks for the width it was last laid out at; an
  // external sideways policy lets it narrow with the window again.
  scroller->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  auto* view = Gtk::make_managed<Gtk::TextView>();
  view->set_editable(false);
  view->set_cursor_visible(false);
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view->get_accessible()->set_name(title);
  // The document reads on the sheet's own background, not in a box of its own.
  ui::addWidgetCss(*view, "textview, textview text { background-color: transparent; }");
  HelpMarkdownRenderer::render(markdown, view->get_buffer());
  scroller->add(*view);
  panel->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  panel->show_all();
  return panel;
}

void HelpSupportScreen::showAbout() {
  // The flag is the one the help sheets use, so an open or loading sheet blocks this dialog too,
  // and the reverse.
  if (modalOpen_) return;
  modalOpen_ = true;
  tasks_.spawn(runAbout());
}

async::Task<void> HelpSupportScreen::runAbout() {
  ModalOpen open(this);
  std::string logo;
  // A logo that is missing or over the limit is only logged. The string then stays empty and the
  // dialog opens without a picture.
  try {
    auto read = storage::FileReader::read(HelpTooltipWidget::assetsDirectory() / "logo.png", kMaxLogoBytes);
    logo = co_await read;
  } catch (const storage::StorageError& e) {
    log::warning(e.what());
  }
  if (!isOpen()) co_return;
  ui::DialogBuilder<bool> builder = [this, logo = std::move(logo)](ui::DialogHandle<bool> handle) {
    return buildAbout(logo, std::move(handle));
  };
  async::Task<std::optional<bool>> dialog = ui::showDialog<bool>(*this, std::move(builder));
  co_await dialog;
}

std::unique_ptr<Gtk::Widget> HelpSupportScreen::buildAbout(const std::string& logo, ui::DialogHandle<bool> handle) {
  aboutDialog_ = handle;
  const AppLocalizations& l10n = helpPageTexts(*this);
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->get_style_context()->add_class("help-about-dialog");
  box->property_margin() = 24;

  auto* picture = Gtk::make_managed<Gtk::Image>();
  // The space is reserved even when no logo can be drawn, so the text below keeps its place.
  picture->set_size_request(kLogoSize, kLogoSize);
  picture->set_halign(Gtk::ALIGN_START);
  if (!logo.empty()) {
    try {
      auto loader = Gdk::PixbufLoader::create();
      // The size must be set before the first write, since the loader ignores it once the
      // picture's own size is known. Both sides are fixed, so a logo that is not square is
      // stretched to 50 by 50.
      loader->set_size(kLogoSize, kLogoSize);
      loader->write(reinterpret_cast<const guint8*>(logo.data()), logo.size());
      // Closing ends the decoding and throws if the data was incomplete, so the picture is taken
      // only afterwards.
      loader->close();
      picture->set(loader->get_pixbuf());
    } catch (const Glib::Error& e) {
      log::warning("The logo cannot be shown: " + std::string(e.what()));
    }
  }
  picture->get_accessible()->set_name("Quorlen");
  box->pack_start(*picture, Gtk::PACK_SHRINK);
  box->pack_start(helpPageLabel(l10n.helpAboutText()), Gtk::PACK_SHRINK);

  auto* close = Gtk::make_managed<Gtk::Button>(l10n.helpClose());
  close->set_halign(Gtk::ALIGN_END);
  close->get_style_context()->add_class("text");
  close->get_accessible()->set_name(l10n.helpClose());
  close->signal_clicked().connect([handle] { handle.close(true); });
  box->pack_start(*close, Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

}  // namespace quorlen::app
