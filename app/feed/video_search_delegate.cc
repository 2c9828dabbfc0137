/*
 * Runs a search page that sends a request on each edit of the query and shows one of five named
 * states in a stack. An edit or Enter leads to search(), which raises generation_ and spawns
 * fetchResults; a reply carrying an older generation is discarded. A current reply goes to
 * showResults, which fills rows_, results_ and rowLabels_ in step, so that a row's index finds its
 * JSON object. pick() pops the page with that object, which is what the caller of open() receives.
 */
#include "app/feed/video_search_delegate.h"

#include <utility>

#include <pangomm/attrlist.h>

#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_disposal.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

constexpr const char* kUploadMarker = "/upload/";
constexpr const char* kThumbnailTransform = "/upload/w_100,h_130,c_fill,q_auto,f_auto/";

// A missing member and one of another type both give none, so callers need a single fallback for
// either.
std::optional<std::string> resultText(const json& result, const char* name) {
  auto it = result.find(name);
  if (it == result.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void boldSearchTitle(Gtk::Label& label) {
  Pango::AttrList attributes;
  Pango::Attribute bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(bold);
  label.set_attributes(attributes);
}

}  // namespace

VideoSearchDelegate::VideoSearchDelegate()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      bar_(Gtk::ORIENTATION_HORIZONTAL, 6),
      label_("Pesquisar"),
      hint_("Pesquise por título ou #tag"),
      empty_("Nenhum vídeo encontrado."),
      failed_("Não foi possível buscar os vídeos. Verifique sua conexão e tente novamente.") {
  get_style_context()->add_class("video-search");
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  LocalizationScope::applyTexts(back_, [this](const AppLocalizations& l10n) {
    back_.get_accessible()->set_name(l10n.controlBack());
    back_.set_tooltip_text(l10n.controlBack());
  });
  back_.signal_clicked().connect([this] {
    if (ui::Navigator* navigator = ui::Navigator::of(*this)) navigator->pop();
  });
  label_.set_mnemonic_widget(entry_);
  entry_.set_hexpand(true);
  entry_.set_placeholder_text("Pesquisar");
  entry_.get_accessible()->set_name("Pesquisar");
  entry_.signal_changed().connect(sigc::mem_fun(*this, &VideoSearchDelegate::onQueryChanged));
  entry_.signal_activate().connect(sigc::mem_fun(*this, &VideoSearchDelegate::submit));
  clear_.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
  clear_.set_relief(Gtk::RELIEF_NONE);
  clear_.get_accessible()->set_name("Limpar pesquisa");
  clear_.set_tooltip_text("Limpar pesquisa");
  // Emptying the field fires its changed signal, so onQueryChanged does the rest: it voids pending
  // answers and returns to the hint.
  clear_.signal_clicked().connect([this] { entry_.set_text(""); });
  bar_.set_border_width(6);
  bar_.pack_start(back_, Gtk::PACK_SHRINK);
  bar_.pack_start(label_, Gtk::PACK_SHRINK);
  bar_.pack_start(entry_, Gtk::PACK_EXPAND_WIDGET);
  bar_.pack_start(clear_, Gtk::PACK_SHRINK);
  pack_start(bar_, Gtk::PACK_SHRINK);

  failed_.set_line_wrap(true);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  states_.add(hint_, "hint");
  states_.add(spinner_, "loading");
  states_.add(empty_, "empty");
  states_.add(failed_, "failed");
  rows_.set_selection_mode(Gtk::SELECTION_NONE);
  rows_.set_activate_on_single_click(true);
  rows_.get_accessible()->set_name("Resultados da pesquisa");
  rows_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    const int index = row ? row->get_index() : -1;
    // Rows and results_ are filled together, so the index is valid for both; a null row becomes -1
    // and is ignored.
    if (index >= 0 && size_t(index) < results_.size()) pick(results_[size_t(index)]);
  });
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(rows_);
  states_.add(scroller_, "results");
  pack_start(states_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // Gtk::Stack switches only to a child that is itself visible, so this has to follow
  // show_all_children().
  states_.set_visible_child("hint");
  entry_.grab_focus();
}

// Waiting searches are cancelled before teardown, since on resuming they would touch generation_
// and the widgets.
VideoSearchDelegate::~VideoSearchDelegate() { tasks_.cancelAll(); }

async::Task<std::optional<json>> VideoSearchDelegate::open(const Gtk::Widget& context) {
  ui::Navigator* navigator = ui::Navigator::of(context);
  // Without a navigator there is nowhere to push the page, and the caller gets the same empty
  // answer as after the back arrow.
  if (!navigator) co_return std::nullopt;
  ui::RouteSettings settings;
  settings.name = "search";
  async::Task<std::optional<json>> picked =
      navigator->pushForResult<json>(std::make_unique<VideoSearchDelegate>(), std::move(settings));
  co_return co_await picked;
}

std::string VideoSearchDelegate::thumbnailAddress(const std::string& url) {
  std::string out = url;
  const size_t at = out.find(kUploadMarker);
  // Only the first marker is replaced, and the replacement brings its own slashes:
  // "x/upload/v1/a.jpg" becomes "x/upload/w_100,h_130,c_fill,q_auto,f_auto/v1/a.jpg". An address
  // without the marker comes back unchanged.
  if (at != std::string::npos) out.replace(at, std::string(kUploadMarker).size(), kThumbnailTransform);
  return out;
}

std::string VideoSearchDelegate::tagsLine(const json& tags) {
  std::string line = "Tags: ";
  if (!tags.is_array()) return line;
  bool first = true;
  for (const json& tag : tags) {
    // Entries that are not text are skipped without leaving a stray separator, because first
    // changes only once a tag is written: ["a", 3, "b"] gives "Tags: a, b".
    if (!tag.is_string()) continue;
    if (!first) line += ", ";
    line += tag.get<std::string>();
    first = false;
  }
  return line;
}

void VideoSearchDelegate::onQueryChanged() {
  const std::string text = query();
  if (text.empty()) {
    // Drops the answers still on their way.
    ++generation_;
    spinner_.stop();
    states_.set_visible_child("hint");
    return;
  }
  search(text);
}

// Goes past the empty check in onQueryChanged, so Enter on an empty field really sends a search.
void VideoSearchDelegate::submit() { search(query()); }

void VideoSearchDelegate::search(std::string text) {
  // Typing "a" and then "ab" makes generations 1 and 2; when the answer to "a" arrives, its 1 no
  // longer matches and it is dropped, in whatever order the replies come.
  ++generation_;
  states_.set_visible_child("loading");
  spinner_.start();
  tasks_.spawn(fetchResults(std::move(text), generation_));
}

async::Task<void> VideoSearchDelegate::fetchResults(std::string text, std::uint64_t generation) {
  std::shared_ptr<services::ApiService> api = sl().get<services::ApiService>();
  std::optional<json> found = co_await api->searchVideos(std::move(text));
  // Checked after the wait, since both can change during it. An outdated answer leaves before
  // spinner_.stop(), because the spinner may now belong to a newer search.
  if (generation != generation_ || !ui::WidgetLifetime::pageShown(*this)) co_return;
  spinner_.stop();
  // No value means the request failed; an empty list is a real answer and ends in the "empty"
  // state through showResults.
  if (!found) {
    states_.set_visible_child("failed");
    co_return;
  }
  showResults(*found);
}

void VideoSearchDelegate::showResults(const json& list) {
  ui::WidgetDisposal::takeOutChildren(rows_);
  results_.clear();
  // rowLabels_ holds plain pointers to labels inside the old rows, so it must be emptied along
  // with them.
  rowLabels_.clear();
  for (const json& result : list) {
    // Skipped before anything is appended, so row and result indexes stay equal: an object, a
    // number and an object give rows 0 and 1 and two results.
    if (!result.is_object()) continue;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->set_border_width(8);
    std::optional<std::string> url = resultText(result, "url");
    if (url) url = thumbnailAddress(*url);
    row->pack_start(*Gtk::make_managed<AppNetworkImage>(url, 50, 65, "folder-videos-symbolic", 8), Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    texts->set_valign(Gtk::ALIGN_CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*title, resultText(result, "titulo").value_or("Sem título"));
    boldSearchTitle(*title);
    title->set_xalign(0);
    title->set_line_wrap(true);
    auto* tags = Gtk::make_managed<Gtk::Label>();
    // A missing "tags" becomes a null value, which tagsLine shows as "Tags: " alone.
    ui::PlainText::set(*tags, tagsLine(result.value("tags", json())));
    tags->set_xalign(0);
    tags->set_line_wrap(true);
    texts->pack_start(*title, Gtk::PACK_SHRINK);
    texts->pack_start(*tags, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    rows_.append(*row);
    results_.push_back(result);
    rowLabels_.emplace_back(title, tags);
  }
  rows_.show_all();
  // Counts the rows kept rather than the entries received, so a list holding no objects also shows
  // "empty".
  states_.set_visible_child(results_.empty() ? "empty" : "results");
}

void VideoSearchDelegate::pick(const json& result) {
  // The reference points into results_, which belongs to the page being closed, so a copy is
  // handed over.
  if (ui::Navigator* navigator = ui::Navigator::of(*this)) navigator->pop(json(result));
}

std::string VideoSearchDelegate::shownState() const { return states_.get_visible_child_name(); }

std::vector<std::pair<std::string, std::string>> VideoSearchDelegate::rowTexts() const {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [title, tags] : rowLabels_) texts.emplace_back(title->get_text(), tags->get_text());
  return texts;
}

}  // namespace quorlen::app
