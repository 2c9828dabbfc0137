/*
 * Builds a video library tab from GTK widgets and redraws it from state held in the tab and in a
 * ManagementProvider. User input and provider changes update the query, the sort key or the
 * selection and then ask for one idle refresh(), which recomputes the totals, bars and rows from
 * scratch. The provider is looked up on the first map, so until then the tab draws an empty
 * library. Row buttons come back through act(), which starts a coroutine or opens a dialog. Those
 * coroutines may outlast the tab, so after a wait they test a lifetime token before touching its
 * members.
 */
#include "app/console_content/videos_tab.h"
#include "app/core/controls/wrapping_row.h"

#include <glibmm/main.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/console/training_report_export.h"
#include "app/console_content/company_video_record.h"
#include "app/console_content/process_library_videos.h"
#include "app/console_content/quiz_editor_dialog.h"
#include "app/console_content/video_audience_dialog.h"
#include "app/console_content/video_row.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/iso_date_time.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "app/creation/batch_upload_screen.h"
#include "app/creation/translation_settings_dialog.h"
#include "platform/http/client.h"
#include "platform/http/url.h"
#include "platform/services/file_chooser.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// The keys double as combo box ids and as the sort argument of processLibraryVideos. "title_asc"
// must stay among them, since sortBy_ starts with that value and the constructor selects it by id.
const std::pair<const char*, const char*> kLibrarySortEntries[] = {
    {"title_asc", "Título (1 a 9 / A-Z)"},
    {"title_desc", "Título (9 a 1 / Z-A)"},
    {"newest", "Mais Recentes Primeiro"},
    {"oldest", "Mais Antigos Primeiro"},
};

// The proposed name keeps a file-name-safe id: anything else becomes "_".
std::string libraryScormFileName(const std::string& publicId) {
  // Works byte by byte, so "a/b 1" gives "scorm_a_b_1.zip", and a letter that takes two bytes in
  // UTF-8 becomes two underscores.
  std::string safe = publicId;
  for (char& c : safe) {
    const bool kept =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!kept) c = '_';
  }
  return "scorm_" + safe + ".zip";
}

// Yields no token when nobody is signed in; the request headers are then built from an empty
// optional rather than the request being refused here.
std::optional<std::string> libraryBearer() {
  auto auth = sl().get<services::AuthService>();
  const auto& user = auth->currentUser();
  return user ? user->token() : std::nullopt;
}

std::string libraryTrimmed(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  // Both ends are inclusive, hence the + 1: for " ab " first is 1 and the last kept position is 2,
  // giving a length of 2. The early return above keeps npos out of this arithmetic.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Pieces of a comma-separated line, trimmed, empty ones dropped.
std::vector<std::string> libraryTags(const std::string& line) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  // The bound includes line.size() so that the text after the last comma is still examined. For
  // "a," the second pass starts at 2, where substr is still valid and gives an empty piece that is
  // dropped; start then becomes 3 and the loop ends.
  while (start <= line.size()) {
    std::size_t end = line.find(',', start);
    if (end == std::string::npos) end = line.size();
    std::string piece = libraryTrimmed(line.substr(start, end - start));
    if (!piece.empty()) tags.push_back(std::move(piece));
    start = end + 1;
  }
  return tags;
}

// Buttons are packed from the end of the row inwards, so the first one a dialog creates sits
// outermost. The row owns the managed button; the returned pointer is only for connecting handlers
// and must not outlive the row.
Gtk::Button* libraryDialogButton(Gtk::Box& row, const std::string& label) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->get_accessible()->set_name(label);
  row.pack_end(*button, Gtk::PACK_SHRINK);
  return button;
}

// Only the width is fixed; a height of -1 leaves the natural height. The caller packs its own
// content below the heading and must call show_all() itself.
std::unique_ptr<Gtk::Box> libraryDialogBox(const std::string& title, int width) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_border_width(20);
  box->set_size_request(width, -1);
  box->get_style_context()->add_class("dialog");
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_xalign(0);
  heading->get_style_context()->add_class("title");
  box->pack_start(*heading, Gtk::PACK_SHRINK);
  return box;
}

}  // namespace

// Only widgets and handlers are set up here. provider_ is still null, so anything that needs the
// library waits for on_map(). The row delegates read selection_, listed_ and wide_, which are
// declared before list_ and therefore already initialised.
VideosTab::VideosTab()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      list_(ui::VirtualList::Delegate{
          [this](std::size_t index) -> std::unique_ptr<Gtk::Widget> {
            VideoRow::Callbacks callbacks;
            // The selection lives in the tab and is looked up by id, so a row reused for another
            // video does not carry over the previous video's tick.
            callbacks.isSelected = [this](const std::string& id) {
              return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
            };
            callbacks.setSelected = [this](const std::string& id, bool selected) { setSelected(id, selected); };
            callbacks.act = [this](const std::string& action, std::shared_ptr<nlohmann::json> record) {
              act(action, std::move(record));
            };
            auto row = std::make_unique<VideoRow>(std::move(callbacks), texts());
            // An index past the end leaves the row unbound instead of reading outside listed_.
            if (index < listed_.size()) row->bind(listed_[index], wide_);
            return row;
          },
          [this](std::size_t index, Gtk::Widget& row) {
            // A reused row may have been created under another language, so the texts are handed
            // over again before the record is bound.
            static_cast<VideoRow&>(row).setTexts(texts());
            if (index < listed_.size()) static_cast<VideoRow&>(row).bind(listed_[index], wide_);
          }}) {
  set_border_width(16);

  auto total = [](Gtk::Label& number, Gtk::Label& caption) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    number.get_style_context()->add_class("title");
    column->pack_start(number, Gtk::PACK_SHRINK);
    column->pack_start(caption, Gtk::PACK_SHRINK);
    return column;
  };
  auto* totalCaption = Gtk::make_managed<Gtk::Label>();
  auto* targetedCaption = Gtk::make_managed<Gtk::Label>();
  auto* figures = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  figures->pack_start(*total(total_, *totalCaption), Gtk::PACK_SHRINK);
  figures->pack_start(*total(targeted_, *targetedCaption), Gtk::PACK_SHRINK);
  upload_.set_label("Upload em Lote");
  upload_.get_accessible()->set_name("Upload em Lote");
  upload_.set_valign(Gtk::ALIGN_CENTER);
  upload_.signal_clicked().connect([this] {
    // Without a navigator around the tab the click does nothing.
    if (auto* navigator = ui::Navigator::of(*this)) {
      ui::RouteSettings settings;
      settings.name = "BatchUploadScreen";
      navigator->push(buildBatchUploadScreen(), std::move(settings));
    }
  });
  selectAll_.set_valign(Gtk::ALIGN_CENTER);
  selectAll_.signal_clicked().connect([this] {
    // Decided from the state at the moment of the click, not from the button's label, which is
    // only brought up to date by the next refresh().
    if (allSelected())
      clearSelection();
    else
      selectAll();
  });
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->pack_start(selectAll_, Gtk::PACK_SHRINK);
  actions->pack_start(upload_, Gtk::PACK_SHRINK);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_hexpand(true);
  // The figures and the actions share a line where they fit; on a phone the
  // actions wrap below the figures.
  auto* line = makeWrappingRow(*figures, *actions, 16);
  header_.pack_start(*line, Gtk::PACK_EXPAND_WIDGET);
  pack_start(header_, Gtk::PACK_SHRINK);

  search_.set_placeholder_text("Buscar por título ou tag (ex: UML, Segurança)...");
  search_.get_accessible()->set_name("Buscar por título ou tag");
  search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  searchChanged_ = search_.signal_changed().connect([this] {
    // The query is stored at once but the list is rebuilt in an idle, so several quick keystrokes
    // can share one rebuild. The clear icon and the clear button only empty the entry and rely on
    // this handler for the rest.
    searchQuery_ = search_.get_text();
    search_.set_icon_from_icon_name(searchQuery_.empty() ? "" : "edit-clear-symbolic", Gtk::ENTRY_ICON_SECONDARY);
    scheduleRefresh();
  });
  search_.signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    // The leading search icon emits the same signal, so the position has to be checked or clicking
    // it would wipe the query.
    if (position == Gtk::ENTRY_ICON_SECONDARY) search_.set_text("");
  });
  // An entry asks for 150 px by default: on a phone the sort beside it
  // would push the tab past the window.
  search_.set_width_chars(8);
  searchBar_.pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
  for (const auto& [key, label] : kLibrarySortEntries) sort_.append(key, label);
  // Selected before the handler is connected, so the initial choice does not count as a change by
  // the user.
  sort_.set_active_id(sortBy_);
  sort_.signal_changed().connect([this] {
    const Glib::ustring id = sort_.get_active_id();
    // The combo box reports an empty id when no entry is active; the previous order is then kept.
    if (id.empty()) return;
    sortBy_ = id;
    scheduleRefresh();
  });
  searchBar_.pack_start(sort_, Gtk::PACK_SHRINK);
  pack_start(searchBar_, Gtk::PACK_SHRINK);

  bulkCheck_.get_accessible()->set_name("Selecionar Todos");
  // The connection is kept because refresh() has to block it while it sets the check box from
  // code.
  bulkToggled_ = bulkCheck_.signal_toggled().connect([this] {
    if (bulkCheck_.get_active())
      selectAll();
    else
      clearSelection();
  });
  bulkBar_.pack_start(bulkCheck_, Gtk::PACK_SHRINK);
  bulkBar_.pack_start(bulkCount_, Gtk::PACK_SHRINK);
  bulkDeselect_.set_label("Desmarcar Todos");
  bulkDeselect_.set_relief(Gtk::RELIEF_NONE);
  bulkDeselect_.signal_clicked().connect([this] { clearSelection(); });
  bulkBar_.pack_start(bulkDeselect_, Gtk::PACK_SHRINK);
  bulkDelete_.get_style_context()->add_class("destructive-action");
  bulkDelete_.set_always_show_image(true);
  // The ids are passed by value, so the batch being confirmed stays as it was at the click even if
  // the selection changes afterwards.
  bulkDelete_.signal_clicked().connect([this] { confirmDeleteBatch(selection_); });
  bulkBar_.pack_end(bulkDelete_, Gtk::PACK_SHRINK);
  bulkBar_.pack_end(bulkSpinner_, Gtk::PACK_SHRINK);
  pack_start(bulkBar_, Gtk::PACK_SHRINK);

  errorLabel_.get_style_context()->add_class("error");
  errorLabel_.set_xalign(0);
  errorBar_.pack_start(errorLabel_, Gtk::PACK_EXPAND_WIDGET);
  retry_.signal_clicked().connect([this] {
    // The result is not awaited here: the provider's listener, set up in on_map(), schedules the
    // redraw.
    if (provider_) async::detach(provider_->fetchVideos());
  });
  errorBar_.pack_end(retry_, Gtk::PACK_SHRINK);
  pack_start(errorBar_, Gtk::PACK_SHRINK);

  body_.add(empty_, "empty");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("edit-find-symbolic", Gtk::ICON_SIZE_DIALOG);
  noMatch_.set_valign(Gtk::ALIGN_CENTER);
  noMatch_.pack_start(*icon, Gtk::PACK_SHRINK);
  noMatch_.pack_start(noMatchLabel_, Gtk::PACK_SHRINK);
  clearSearch_.set_label("Limpar busca");
  clearSearch_.set_relief(Gtk::RELIEF_NONE);
  clearSearch_.set_halign(Gtk::ALIGN_CENTER);
  clearSearch_.signal_clicked().connect([this] { search_.set_text(""); });
  noMatch_.pack_start(clearSearch_, Gtk::PACK_SHRINK);
  body_.add(noMatch_, "noMatch");
  // With horizontal scrolling off, the width the rows ask for is passed on to the window, so rows
  // have to fit a narrow window by themselves.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(list_);
  body_.add(scroller_, "list");
  // A blank page for a failed read with no videos held, where the error bar above already says
  // what happened.
  body_.add(*Gtk::make_managed<Gtk::Box>(), "none");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  // This order matters: show_all() reveals the bulk bar, the error bar and the search bar too, and
  // refresh() then hides those that do not apply.
  show_all();
  refresh();
  // The two captions are managed widgets inside the header, so the captured pointers stay good as
  // long as the tab's children do. Rows hold texts of their own, which is why the list is
  // refreshed last.
  LocalizationScope::applyTexts(*this, [this, totalCaption, targetedCaption](const AppLocalizations& l10n) {
    totalCaption->set_text(l10n.libTotalVideos());
    targetedCaption->set_text(l10n.libTargetAudience());
    errorLabel_.set_text(l10n.libLoadFailed());
    sort_.get_accessible()->set_name(l10n.controlSort());
    retry_.set_label(l10n.consoleTryAgain());
    retry_.get_accessible()->set_name(l10n.consoleTryAgain());
    empty_.set_text(l10n.libEmptyLibrary());
    list_.refreshRows();
  });
}

VideosTab::~VideosTab() {
  // The idle and the resize handler hold a bare pointer to the tab, and the window can outlive it.
  // Left connected, they would call into a destroyed object.
  refreshIdle_.disconnect();
  windowResized_.disconnect();
  bulkToggled_.disconnect();
  searchChanged_.disconnect();
  // Rows call back into the tab: they go first.
  list_.setRowCount(0);
}

const AppLocalizations& VideosTab::texts() const { return ConsoleLanguage::of(*this); }

// Reads the widget itself, so after a co_await it may only be called once the lifetime token is
// known to be alive. That is why the checks below test alive.alive() first and rely on
// short-circuiting.
bool VideosTab::shown() const { return ui::WidgetLifetime::pageShown(*this); }

void VideosTab::on_map() {
  Gtk::Box::on_map();
  // GTK maps a widget again whenever it is shown again. The flag keeps the listener, the resize
  // handler and the first fetch from being set up twice; it is set before the scope check, so a
  // first map without a ManagementProvider leaves provider_ null for good.
  if (mapped_) return;
  mapped_ = true;
  ui::StateScope* scope = ui::StateScope::of(*this);
  if (!scope || !scope->isRegistered<ManagementProvider>()) return;
  provider_ = &ui::StateScope::read<ManagementProvider>(*this);
  ui::WidgetLifetime::listen(*this, *provider_, [this] { scheduleRefresh(); });
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    windowResized_ = window->signal_size_allocate().connect([this](Gtk::Allocation&) {
      // Allocations arrive for every pixel of a resize, but only crossing kWideWidth matters.
      // Going from 900 to 700 does nothing; going from 700 to 599 schedules a refresh, which then
      // updates wide_ and ends the mismatch.
      if (windowIsWide() != wide_) scheduleRefresh();
    });
  }
  refresh();
  // Drawing goes before default-priority idles: this runs after the first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    // connect_once gives back no connection that the destructor could drop, so this idle is tied
    // to lifetime_ instead.
    if (provider_) async::detach(provider_->fetchVideos());
  }));
}

bool VideosTab::windowIsWide() const {
  const Gtk::Widget* top = get_toplevel();
  // For a widget not yet in a window, get_toplevel() returns the topmost ancestor or the widget
  // itself, whose width says nothing about a window. Such a tab counts as wide, in line with the
  // initial value of wide_. Otherwise the limit is inclusive: 600 is wide, 599 is not.
  if (!top || !top->get_is_toplevel()) return true;
  return top->get_allocated_width() >= kWideWidth;
}

bool VideosTab::allSelected() const {
  const std::size_t count = provider_ ? provider_->videos().size() : 0;
  // Compares with the whole library, not with the rows left by a search. The test for count > 0
  // keeps an empty library, where 0 equals 0, from counting as fully selected.
  return count > 0 && selection_.size() == count;
}

std::string VideosTab::bodyShown() const { return body_.get_visible_child_name(); }

VideoRow* VideosTab::rowAt(std::size_t index) const { return dynamic_cast<VideoRow*>(list_.rowAt(index)); }

void VideosTab::scheduleRefresh() {
  // A refresh that is already waiting will read the latest state when it runs, so further requests
  // before then can be dropped. Returning false below removes the idle after one run.
  if (refreshIdle_.connected()) return;
  refreshIdle_ = Glib::signal_idle().connect([this] {
    refresh();
    return false;
  });
}

void VideosTab::refresh() {
  // A direct call does the work of a waiting idle as well, so that one is cancelled.
  refreshIdle_.disconnect();
  // Static, so that the reference below has an empty list to bind to that outlives the expression
  // while there is no provider.
  static const std::vector<std::shared_ptr<nlohmann::json>> kNone;
  const auto& videos = provider_ ? provider_->videos() : kNone;
  const bool failed = provider_ && provider_->videosState() == ManagementProvider::LoadState::Failed;

  std::size_t targeted = 0;
  // Adds the condition as 0 or 1. Three entries with two restricted users, none, and a null record
  // add up to 1.
  for (const auto& video : videos) targeted += video && CompanyVideoRecord::listSize(*video, "restrictedToUsers") > 0;
  total_.set_text(std::to_string(videos.size()));
  targeted_.set_text(std::to_string(targeted));
  const bool all = allSelected();
  selectAll_.set_visible(!videos.empty());
  selectAll_.set_label(all ? "Desmarcar Todos" : "Selecionar Todos");
  searchBar_.set_visible(!videos.empty());

  bulkBar_.set_visible(!selection_.empty());
  // Setting the check box from code would otherwise run its handler. With 3 of 3 videos ticked and
  // one then unticked by the user, set_active(false) would call clearSelection() and lose the
  // other two.
  bulkToggled_.block();
  bulkCheck_.set_active(all);
  bulkToggled_.unblock();
  const std::string count = std::to_string(selection_.size());
  bulkCount_.set_text(count + " selecionado(s)");
  bulkDelete_.set_label("Excluir " + count + " Vídeo(s)");
  // Disabled while a batch is under way, so the same ids cannot be sent again from this button.
  bulkDelete_.set_sensitive(!deletingBatch_);
  bulkSpinner_.set_visible(deletingBatch_);
  if (deletingBatch_)
    bulkSpinner_.start();
  else
    bulkSpinner_.stop();

  errorBar_.set_visible(failed);

  std::vector<std::shared_ptr<nlohmann::json>> listed = processLibraryVideos(videos, searchQuery_, sortBy_);
  const bool wide = windowIsWide();
  // An empty library is tested before an empty search result, so the "no match" page appears only
  // when there are videos to search. A failed read changes the body only when nothing is held;
  // otherwise the old rows stay under the error bar.
  if (videos.empty()) {
    body_.set_visible_child(failed ? "none" : "empty");
  } else if (listed.empty()) {
    noMatchLabel_.set_text("Nenhum vídeo encontrado para \"" + searchQuery_ + "\"");
    body_.set_visible_child("noMatch");
  } else {
    body_.set_visible_child("list");
  }
  // The vectors are compared by record pointer, not by content. A record altered in place
  // therefore counts as unchanged and takes the cheaper path of rebinding the rows, as does a
  // change of selection alone.
  if (listed != listed_ || wide != wide_) {
    listed_ = std::move(listed);
    wide_ = wide;
    // The list is told last because its delegates read listed_ and wide_, which must both hold
    // their new values by then.
    list_.setRowCount(listed_.size());
  } else {
    list_.refreshRows();
  }
}

void VideosTab::setSelected(const std::string& publicId, bool selected) {
  // Adding a selected id or removing an absent one changes nothing. Keeping ids unique matters
  // because allSelected() compares sizes: a duplicate would make two ticked videos look like
  // three.
  auto found = std::find(selection_.begin(), selection_.end(), publicId);
  if (selected && found == selection_.end()) selection_.push_back(publicId);
  if (!selected && found != selection_.end()) selection_.erase(found);
  scheduleRefresh();
}

void VideosTab::selectAll() {
  if (!provider_) return;
  // Goes through the whole library, including videos hidden by the current search. Null records
  // and those without an id are passed over, since a batch delete identifies videos by id.
  for (const auto& video : provider_->videos()) {
    const std::string id = video ? CompanyVideoRecord::publicId(*video) : "";
    if (!id.empty() && std::find(selection_.begin(), selection_.end(), id) == selection_.end()) {
      selection_.push_back(id);
    }
  }
  scheduleRefresh();
}

void VideosTab::clearSelection() {
  selection_.clear();
  scheduleRefresh();
}

// ---- Batch delete -------------------------------------------------------------

void VideosTab::confirmDeleteBatch(std::vector<std::string> ids) {
  if (ids.empty()) return;
  const std::string n = std::to_string(ids.size());
  async::LifetimeToken::Weak alive = lifetime_.weak();
  ui::DialogBuilder<bool> builder = [n](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto box = (libraryDialogBox("Excluir " + n + " Vídeo(s)", 420));
    auto* text = Gtk::make_managed<Gtk::Label>(
        "Tem certeza de que deseja excluir permanentemente estes " + n +
        " vídeos selecionados?\n\nEssa ação apagará todos os registros, comentários e os arquivos físicos no CDN, "
        "além de liberar o espaço na cota da empresa.");
    text->set_line_wrap(true);
    text->set_xalign(0);
    box->pack_start(*text, Gtk::PACK_SHRINK);
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* confirm = libraryDialogButton(*actions, "EXCLUIR EM LOTE");
    confirm->get_style_context()->add_class("destructive-action");
    confirm->signal_clicked().connect([handle] { handle.close(true); });
    libraryDialogButton(*actions, "CANCELAR")->signal_clicked().connect([handle] { handle.close(false); });
    box->pack_end(*actions, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  };
  // The coroutine captures nothing on purpose: the lambda object is gone when this method returns,
  // while parameters are moved or copied into the coroutine's own frame and last through the
  // dialog.
  auto run = [](VideosTab* tab, std::shared_ptr<ManagementProvider> provider, ui::DialogBuilder<bool> builder,
                std::vector<std::string> ids, async::LifetimeToken::Weak alive) -> async::Task<void> {
    std::optional<bool> confirmed = co_await ui::showDialog<bool>(*tab, std::move(builder));
    // A dialog that ends without an answer gives an empty optional, which is treated like a
    // cancel.
    if (!confirmed || !*confirmed || !provider) co_return;
    // A confirmed delete is sent even if the tab went meanwhile; only the
    // tab's own feedback needs the tab.
    if (alive.alive()) {
      co_await tab->deleteBatch(std::move(ids), alive);
    } else {
      co_await provider->deleteBatchVideos(std::move(ids));
    }
  };
  async::detach(
      run(this, ui::StateScope::maybeShare<ManagementProvider>(*this), std::move(builder), std::move(ids), alive));
}

async::Task<void> VideosTab::deleteBatch(std::vector<std::string> ids, async::LifetimeToken::Weak alive) {
  if (!provider_) co_return;
  deletingBatch_ = true;
  scheduleRefresh();
  // Taken before ids is moved into the call below; the success message needs the number
  // afterwards.
  const std::size_t count = ids.size();
  // The console state outlives the tab: the list changes even if the tab goes.
  const bool deleted = co_await provider_->deleteBatchVideos(std::move(ids));
  if (!alive.alive() || !shown()) co_return;
  deletingBatch_ = false;
  selection_.clear();
  scheduleRefresh();
  if (deleted) {
    ui::SnackBar::show(*this, std::to_string(count) + " vídeos foram excluídos com sucesso.", ui::colors::emerald);
  } else {
    ui::SnackBar::show(*this, "Falha ao excluir vídeos em lote.", ui::colors::red, std::chrono::seconds(4));
  }
}

// ---- Row actions ----------------------------------------------------------------

void VideosTab::act(const std::string& action, std::shared_ptr<nlohmann::json> record) {
  // A null record stops here, so the actions below can dereference theirs without checking. An
  // action key that matches no branch is ignored.
  if (!record) return;
  if (action == "comments") {
    async::detach(toggleField(std::move(record), "allowComments", lifetime_.weak()));
  } else if (action == "visibility") {
    async::detach(toggleField(std::move(record), "isVisible", lifetime_.weak()));
  } else if (action == "edit") {
    showEditDialog(std::move(record));
  } else if (action == "delete") {
    confirmDelete(std::move(record));
  } else if (action == "export") {
    async::detach(exportScorm(std::move(record), lifetime_.weak()));
  } else if (action == "remind") {
    async::detach(sendReminder(std::move(record), lifetime_.weak()));
  } else if (action == "translate") {
    showTranslationDialog(std::move(record));
  } else if (action == "target") {
    showTargetingDialog(std::move(record));
  } else if (action == "quiz") {
    // Copied to a local so that the callback does not reach the provider through the tab.
    ManagementProvider* provider = provider_;
    async::detach(showQuizDialog(*this, std::move(record), lifetime_.weak(), [provider] {
      if (provider) async::detach(provider->fetchVideos());
    }));
  }
}

async::Task<void> VideosTab::toggleField(std::shared_ptr<nlohmann::json> record, std::string field,
                                         async::LifetimeToken::Weak alive) {
  // The reference stays valid across the wait because record is a parameter held in the
  // coroutine's frame, even if a reload replaces the list meanwhile.
  const nlohmann::json& video = *record;
  bool visible = CompanyVideoRecord::isVisible(video);
  bool comments = CompanyVideoRecord::allowComments(video);
  // The service call takes all access settings together, so the one being flipped travels with the
  // others unchanged. With visible true and comments false, "allowComments" sends true and true.
  // The record itself is not edited; the new value appears once the library is fetched again.
  if (field == "isVisible")
    visible = !visible;
  else
    comments = !comments;
  std::optional<std::string> failure;
  std::optional<std::vector<std::string>> users = CompanyVideoRecord::textList(video, "restrictedToUsers");
  std::optional<DateTime> due;
  if (CompanyVideoRecord::hasDueDate(video)) {
    const nlohmann::json& text = video["dueDate"];
    if (text.is_string()) due = IsoDateTime::parse(text.get<std::string>());
    // A deadline that cannot be read is not sent back as none: that would clear it.
    if (!due) failure = "prazo inválido";
  }
  // The stored prerequisite goes back as it is: sent as none it would be cleared.
  std::optional<std::string> prerequisite = CompanyVideoRecord::storedPrerequisite(video);
  // An empty optional is ambiguous: it means "none" when the record has no prerequisite, but
  // "unreadable" when it has one. Only the second case stops the update.
  if (!prerequisite && CompanyVideoRecord::hasPrerequisite(video)) failure = "pré-requisito inválido";
  // Later checks overwrite earlier ones, so with several unreadable fields the message names the
  // user list first, then the prerequisite, then the deadline. Any of them prevents the request.
  if (!users) failure = "lista de usuários inválida";
  if (!failure) {
    auto service = sl().get<services::VideoService>();
    const std::string id = CompanyVideoRecord::publicId(video);
    // The service reports success as an empty optional, so the same variable then carries either a
    // local or a remote failure.
    failure =
        co_await service->updateVideoAccess(id, std::move(*users), due, visible, comments, std::move(prerequisite));
    if (!alive.alive() || !shown()) co_return;
    if (!failure) {
      if (provider_) async::detach(provider_->fetchVideos());
      co_return;
    }
  }
  // Reached either without having waited at all, when the tab is certainly there, or after the
  // check above has passed.
  ui::SnackBar::show(*this, texts().libUpdateError() + *failure, ui::colors::red);
}

void VideosTab::showEditDialog(std::shared_ptr<nlohmann::json> record) {
  const AppLocalizations& l10n = texts();
  async::LifetimeToken::Weak alive = lifetime_.weak();
  ui::DialogBuilder<bool> builder = [this, record, &l10n, alive,
                                     provider = ui::StateScope::maybeShare<ManagementProvider>(*this)](
                                        ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto box = (libraryDialogBox(l10n.libEditTitle(), 400));
    auto* title = Gtk::make_managed<Gtk::Entry>();
    title->set_text(CompanyVideoRecord::shownTitle(*record).value_or(""));
    title->set_placeholder_text(l10n.libFieldTitle());
    title->get_accessible()->set_name(l10n.libFieldTitle());
    auto* tags = Gtk::make_managed<Gtk::Entry>();
    std::string joined;
    // Joined in the form that libraryTags() splits again on saving: "UML" and "Segurança" become
    // "UML, Segurança" and back.
    for (const std::string& tag : CompanyVideoRecord::tags(*record)) joined += (joined.empty() ? "" : ", ") + tag;
    tags->set_text(joined);
    tags->set_placeholder_text(l10n.libFieldTags());
    tags->get_accessible()->set_name(l10n.libFieldTags());
    for (auto [entry, caption] : {std::pair{title, l10n.libFieldTitle()}, std::pair{tags, l10n.libFieldTags()}}) {
      auto* label = Gtk::make_managed<Gtk::Label>(caption);
      label->set_xalign(0);
      box->pack_start(*label, Gtk::PACK_SHRINK);
      box->pack_start(*entry, Gtk::PACK_SHRINK);
    }
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* save = libraryDialogButton(*actions, l10n.libSave());
    auto* cancel = libraryDialogButton(*actions, l10n.libCancel());
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    actions->pack_end(*spinner, Gtk::PACK_SHRINK);
    cancel->signal_clicked().connect([handle] { handle.close(false); });
    auto run = [](VideosTab* tab, std::shared_ptr<ManagementProvider> provider, std::shared_ptr<nlohmann::json> record,
                  std::string newTitle, std::vector<std::string> newTags, ui::DialogHandle<bool> handle,
                  Gtk::Button* save, Gtk::Button* cancel, Gtk::Spinner* spinner,
                  async::LifetimeToken::Weak alive) -> async::Task<void> {
      auto service = sl().get<services::VideoService>();
      std::optional<std::string> failure =
          co_await service->updateVideoDetails(CompanyVideoRecord::publicId(*record), newTitle, newTags);
      // The dialog outlives the tab: it ends its wait and the list follows
      // the save whatever became of the tab; only the snack bar needs it.
      if (handle.isOpen()) {
        save->set_sensitive(true);
        cancel->set_sensitive(true);
        spinner->stop();
        spinner->hide();
      }
      if (!failure) {
        if (handle.isOpen()) handle.close(true);
        if (provider) async::detach(provider->fetchVideos());
      }
      if (!alive.alive() || !tab->shown()) co_return;
      const AppLocalizations& l10n = tab->texts();
      if (!failure) {
        ui::SnackBar::show(*tab, l10n.libVideoUpdated(), ui::colors::green);
      } else if (*failure == "DUPLICATE_TITLE") {
        ui::SnackBar::show(*tab, l10n.libDuplicateTitle(), ui::colors::red);
      } else {
        ui::SnackBar::show(*tab, l10n.libVideoUpdateError() + *failure, ui::colors::red);
      }
    };
    save->signal_clicked().connect([this, provider, record, title, tags, handle, save, cancel, spinner, alive, run] {
      // Both buttons are disabled until the reply arrives, so a save cannot be sent twice or
      // cancelled halfway from here.
      save->set_sensitive(false);
      cancel->set_sensitive(false);
      spinner->show();
      spinner->start();
      // The entries are read now, before any wait, and passed on as values, so the coroutine does
      // not depend on the widgets for the text it sends.
      async::detach(run(this, provider, record, libraryTrimmed(title->get_text()), libraryTags(tags->get_text()),
                        handle, save, cancel, spinner, alive));
    });
    box->pack_end(*actions, Gtk::PACK_SHRINK);
    box->show_all();
    // Must follow show_all(), which would otherwise leave the idle spinner visible.
    spinner->hide();
    return box;
  };
  async::detach(ui::showDialog<bool>(*this, std::move(builder)));
}

void VideosTab::confirmDelete(std::shared_ptr<nlohmann::json> record) {
  const AppLocalizations& l10n = texts();
  async::LifetimeToken::Weak alive = lifetime_.weak();
  ui::DialogBuilder<bool> builder = [this, record, &l10n, alive,
                                     provider = ui::StateScope::maybeShare<ManagementProvider>(*this)](
                                        ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto box = (libraryDialogBox(l10n.libRemoveTitle(), 400));
    auto* question = Gtk::make_managed<Gtk::Label>(
        l10n.libRemoveAskStart() + CompanyVideoRecord::shownTitle(*record).value_or("") + l10n.libRemoveAskEnd());
    question->set_line_wrap(true);
    question->set_xalign(0);
    box->pack_start(*question, Gtk::PACK_SHRINK);
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* remove = libraryDialogButton(*actions, l10n.libRemoveUpper());
    remove->get_style_context()->add_class("destructive-action");
    libraryDialogButton(*actions, l10n.libCancelUpper())->signal_clicked().connect([handle] { handle.close(false); });
    auto run = [](VideosTab* tab, std::shared_ptr<ManagementProvider> provider, std::string id,
                  ui::DialogHandle<bool> handle, async::LifetimeToken::Weak alive) -> async::Task<void> {
      auto service = sl().get<services::VideoService>();
      const bool deleted = co_await service->deleteVideo(id);
      // The dialog outlives the tab: it closes and the list follows the
      // delete whatever became of the tab; only the snack bar needs it.
      if (handle.isOpen()) handle.close(deleted);
      if (deleted && provider) async::detach(provider->fetchVideos());
      // Only a failed delete is announced. After a successful one the fetch started above is the
      // sole follow-up.
      if (deleted || !alive.alive() || !tab->shown()) co_return;
      ui::SnackBar::show(*tab, tab->texts().libDeleteFailed(), ui::colors::red);
    };
    remove->signal_clicked().connect([this, provider, record, handle, alive, run] {
      async::detach(run(this, provider, CompanyVideoRecord::publicId(*record), handle, alive));
    });
    box->pack_end(*actions, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  };
  async::detach(ui::showDialog<bool>(*this, std::move(builder)));
}

// The package is downloaded before a place is asked for, so a failed request never opens the save
// dialog. The three waits, for the reply, the path and the write, can each outlast the tab.
async::Task<void> VideosTab::exportScorm(std::shared_ptr<nlohmann::json> record, async::LifetimeToken::Weak alive) {
  const std::string id = CompanyVideoRecord::publicId(*record);
  if (id.empty()) co_return;
  std::string failure;
  try {
    auto api = sl().get<services::ApiService>();
    http::Request request("GET", http::Url(api->baseUrl() + "/api/scorm/export").segment(id).str());
    request.headers = api->getHeaders(libraryBearer());
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    if (!alive.alive() || !shown()) co_return;
    if (reply.status() != 200) {
      ui::SnackBar::show(*this, texts().libScormError() + std::to_string(reply.status()));
      co_return;
    }
    // Thrown inside the try block so that a missing file chooser takes the same route to the snack
    // bar as a failed request or write.
    if (!sl().isRegistered<services::FileChooser>()) throw std::runtime_error("no save dialog available");
    std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
    services::SaveFileOptions options;
    options.title = texts().libActExport();
    options.suggestedName = libraryScormFileName(id);
    options.filters.push_back({"SCORM", {"*.zip"}, {"application/zip"}});
    std::optional<std::filesystem::path> path = co_await chooser->saveFile(std::move(options));
    // Cancelling the save dialog ends the export without any message.
    if (!path) co_return;
    // The place was chosen: the package is written even if the tab has gone,
    // so nothing of the tab is touched until it is known to live.
    std::filesystem::path target = *path;
    std::string bytes = reply.body();
    co_await TrainingReportExport::writeFile(std::move(target), std::move(bytes));
    if (!alive.alive() || !shown()) co_return;
    ui::SnackBar::show(*this, texts().libScormDone(), ui::colors::green);
    co_return;
  } catch (const std::exception& e) {
    // The text is copied because the exception ends with the handler, while the message is shown
    // after the lifetime check below.
    failure = e.what();
  }
  if (!alive.alive() || !shown()) co_return;
  ui::SnackBar::show(*this, texts().libErrorPrefix() + failure);
}

async::Task<void> VideosTab::sendReminder(std::shared_ptr<nlohmann::json> record, async::LifetimeToken::Weak alive) {
  const std::string id = CompanyVideoRecord::publicId(*record);
  if (id.empty()) co_return;
  std::string failure;
  try {
    auto api = sl().get<services::ApiService>();
    http::Request request("POST", http::Url(api->baseUrl() + "/api/b2b/video-remind").segment(id).str());
    request.headers = api->getHeaders(libraryBearer());
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // Comes before the reply is examined, so once the tab is gone the outcome is dropped in
    // silence, whatever the status.
    if (!alive.alive() || !shown()) co_return;
    if (reply.status() != 200) {
      ui::SnackBar::show(*this, texts().libRemindError() + std::to_string(reply.status()));
      co_return;
    }
    nlohmann::json body = reply.json();
    long long sent = 0;
    // A missing count is accepted but a malformed one is not: {} reports 0 and {"sent": 5} reports
    // 5, while {"sent": "5"} and a bare array both end in the error message.
    if (body.is_object() && body.contains("sent")) {
      if (!body["sent"].is_number_integer()) throw std::runtime_error("\"sent\" não é um inteiro");
      sent = body["sent"].get<long long>();
    } else if (!body.is_object()) {
      throw std::runtime_error("resposta inválida");
    }
    ui::SnackBar::show(*this, texts().libRemindStart() + std::to_string(sent) + texts().libRemindEnd(),
                       ui::colors::green);
    co_return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive.alive() || !shown()) co_return;
  ui::SnackBar::show(*this, texts().libConnectionError() + failure);
}

void VideosTab::showTranslationDialog(std::shared_ptr<nlohmann::json> record) {
  // The dialog keeps its record alive across a reload of the list.
  ui::DialogBuilder<bool> builder = [record](ui::DialogHandle<bool>) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<TranslationSettingsDialog>(record);
  };
  // The dialog's answer is discarded and no fetch follows from here.
  async::detach(ui::showDialog<bool>(*this, std::move(builder)));
}

void VideosTab::showTargetingDialog(std::shared_ptr<nlohmann::json> record) {
  VideoAudienceDialog::show(*this, std::move(record));
}

}  // namespace quorlen::app
