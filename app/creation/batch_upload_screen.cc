/*
 * Builds the batch upload page and keeps it in step with a queue it creates. The constructor lays
 * out the fixed parts once; after that a queue notification runs refresh(), which derives
 * counters, cards, visibility and the two action buttons from the queue and stores the chosen
 * action for the click handlers. Progress steps take a cheaper path: they are collected per item
 * and painted once a frame without touching the card list. Department names come from a
 * ManagementProvider, asked for after the page is first mapped. A started batch is detached and
 * can outlive the page.
 */
#include "app/creation/batch_upload_screen.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>

#include <atkmm/object.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <system_error>

#include "app/console/management_provider.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/storage_service.h"
#include "app/core/services/video_service.h"
#include "platform/services/file_chooser.h"
#include "platform/text/percentage.h"
#include "platform/text/text_trim.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

constexpr std::uint64_t kBatchMebibyte = 1048576;

std::string batchTextColor(const ui::Color& color) { return "* { color: " + color.css() + "; }"; }

struct BatchStatusLook {
  const char* icon;
  ui::Color color;
};

// Without a default case a compiler can warn when a new state is missing here; the grey result
// after the switch serves values outside the enumeration.
BatchStatusLook batchStatusLook(BatchItemStatus status) {
  switch (status) {
    case BatchItemStatus::pending:
      return {"content-loading-symbolic", ui::Color{0x8AFFFFFF}};
    case BatchItemStatus::uploading:
      return {"send-to-symbolic", ui::colors::blueAccent};
    case BatchItemStatus::uploaded:
      return {"emblem-ok-symbolic", ui::colors::greenAccent};
    case BatchItemStatus::failed:
      return {"dialog-error-symbolic", ui::colors::redAccent};
    case BatchItemStatus::cancelled:
      return {"process-stop-symbolic", ui::colors::orangeAccent};
  }
  return {"content-loading-symbolic", ui::colors::grey};
}

// An uploading item shows its percentage instead of a word, so this text has to be set again on
// each progress step as well as on a status change.
std::string batchStatusLabel(const BatchUploadItem& item) {
  switch (item.status) {
    case BatchItemStatus::pending:
      return "Na Fila";
    case BatchItemStatus::uploading:
      return text::Percentage::text(item.progress);
    case BatchItemStatus::uploaded:
      return "Enviado";
    case BatchItemStatus::failed:
      return "Falha";
    case BatchItemStatus::cancelled:
      return "Cancelado";
  }
  return "";
}

// A button with only an icon has no visible text, so the name goes to the tooltip and also to the
// accessible object that screen readers use.
void batchIconOnly(Gtk::Button& button, const char* icon, const std::string& name) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_image(*image);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
  button.set_tooltip_text(name);
  button.get_accessible()->set_name(name);
}

void batchCard(Gtk::Box& card) {
  card.set_spacing(12);
  card.set_margin_top(4);
  ui::addWidgetCss(card, "* { background-color: alpha(@theme_fg_color, 0.05); border-radius: 12px; padding: 16px; }");
}

// `color` is the figure's colour on the dark scheme: white there is the
// text colour, and an accent is pulled toward it (a little further than
// `ui::inkCss` does: the pale green accent needs it), so both read on either
// scheme.
void batchMetricChip(Gtk::Box& row, Gtk::Label& value, const char* caption, const ui::Color& color) {
  // The chip and its caption are managed widgets that their containers own. `value` is passed in
  // by reference because the page keeps it and rewrites its text in refresh().
  auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  // The accent is made opaque before mixing, so transparency does not carry over into the text;
  // the factor 0.55 lands just past halfway toward the theme's foreground.
  const std::string ink = color == ui::colors::white
                              ? std::string("@theme_fg_color")
                              : "mix(" + color.withAlpha(0xff).css() + ", @theme_fg_color, 0.55)";
  ui::addWidgetCss(value, "* { font-weight: bold; font-size: larger; color: " + ink + "; }");
  auto* label = Gtk::make_managed<Gtk::Label>(caption);
  label->get_style_context()->add_class("muted");
  ui::addWidgetCss(*label, "* { font-size: small; }");
  chip->pack_start(value, Gtk::PACK_SHRINK);
  chip->pack_start(*label, Gtk::PACK_SHRINK);
  row.pack_start(*chip, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace

// One video's card; its fields follow the item in place, so progress does
// not rebuild the list.
struct BatchUploadScreen::ItemCard {
  // Builds only the layout. Texts, the chip's colour and the visibility of the optional parts
  // depend on the item and arrive with update(), which refreshItems() calls for new and reused
  // cards alike.
  explicit ItemCard(BatchUploadQueue::ItemPtr shown) : item(std::move(shown)) {
    frame.set_orientation(Gtk::ORIENTATION_VERTICAL);
    batchCard(frame);
    // Has to follow batchCard(), which sets a wider spacing of 12.
    frame.set_spacing(6);
    auto* film = Gtk::make_managed<Gtk::Image>();
    film->set_from_icon_name("video-x-generic-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    row.pack_start(*film, Gtk::PACK_SHRINK);
    title.set_xalign(0);
    ui::ShortenedText::ellipsize(title);
    title.set_lines(1);
    ui::addWidgetCss(title, "* { font-weight: bold; }");
    file.set_xalign(0);
    ui::ShortenedText::ellipsize(file);
    ui::addWidgetCss(file, "* { font-size: small; opacity: 0.7; }");
    texts.pack_start(title, Gtk::PACK_SHRINK);
    texts.pack_start(file, Gtk::PACK_SHRINK);
    row.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
    chip.pack_start(chipIcon, Gtk::PACK_SHRINK);
    chip.pack_start(chipLabel, Gtk::PACK_SHRINK);
    // Each card has one provider whose content is reloaded when the status colour changes; adding
    // a new provider per status would pile them up on the label.
    chipStyle = Gtk::CssProvider::create();
    chipLabel.get_style_context()->add_provider(chipStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    chip.set_valign(Gtk::ALIGN_CENTER);
    row.pack_start(chip, Gtk::PACK_SHRINK);
    batchIconOnly(remove, "window-close-symbolic", "Remover vídeo");
    // Keeps a show_all() on the frame or a parent from revealing the button; update() alone
    // decides. The bar and the error text below follow the same rule.
    remove.set_no_show_all(true);
    row.pack_start(remove, Gtk::PACK_SHRINK);
    frame.pack_start(row, Gtk::PACK_SHRINK);
    ui::addWidgetCss(bar, "progress, trough { min-height: 4px; } progress { background-color: #3F51B5; }");
    bar.set_no_show_all(true);
    frame.pack_start(bar, Gtk::PACK_SHRINK);
    error.set_xalign(0);
    error.set_line_wrap(true);
    ui::addWidgetCss(error, "* { font-size: small; color: " + ui::colors::redAccent.css() + "; }");
    error.set_no_show_all(true);
    frame.pack_start(error, Gtk::PACK_SHRINK);
    frame.show_all();
  }

  // Only what a progress step moves: the bar and the percentage chip.
  void updateProgress() {
    // An item that finished or was cancelled before the frame came is left to update(), which the
    // queue's status notification triggers.
    if (item->status != BatchItemStatus::uploading) return;
    bar.set_fraction(item->progress);
    ui::PlainText::set(chipLabel, batchStatusLabel(*item));
  }

  // Brings the whole card in line with its item. The remove button is hidden while `running` is
  // true and comes back as soon as the run ends or is cancelled.
  void update(bool running) {
    ui::PlainText::set(title, item->title);
    ui::PlainText::set(file, item->fileName() + " • " + BatchUploadScreen::formatSize(item->size));
    const BatchStatusLook look = batchStatusLook(item->status);
    chipIcon.set_from_icon_name(look.icon, Gtk::ICON_SIZE_MENU);
    ui::PlainText::set(chipLabel, batchStatusLabel(*item));
    // The stylesheet is parsed again only for a new colour. chipColor starts empty, so the first
    // update loads it.
    if (look.color.css() != chipColor) {
      chipColor = look.color.css();
      chipStyle->load_from_data(batchTextColor(look.color));
    }
    remove.set_visible(!running);
    // Includes the title so that a screen reader can tell the remove buttons of different rows
    // apart.
    remove.get_accessible()->set_name("Remover " + item->title);
    bar.set_visible(item->status == BatchItemStatus::uploading);
    bar.set_fraction(item->progress);
    error.set_visible(item->error.has_value());
    ui::PlainText::set(error, item->error.value_or(""));
  }

  // Shared with the queue, not a copy; refreshItems() compares this pointer to find the card that
  // belongs to an item.
  BatchUploadQueue::ItemPtr item;
  Gtk::Box frame;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title;
  Gtk::Label file;
  Gtk::Box chip{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Image chipIcon;
  Gtk::Label chipLabel;
  Glib::RefPtr<Gtk::CssProvider> chipStyle;
  std::string chipColor;
  Gtk::Button remove;
  Gtk::ProgressBar bar;
  Gtk::Label error;
};

// The order at the end matters: the queue is connected once the widgets exist, and refresh() comes
// after show_all() because it has the last word on which parts are visible. The page holds just
// one share of the queue, since a run in progress holds another.
BatchUploadScreen::BatchUploadScreen()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      queue_(
          std::make_shared<BatchUploadQueue>(sl().get<services::StorageService>(), sl().get<services::VideoService>())),
      appBar_(Gtk::ORIENTATION_HORIZONTAL, 8),
      body_(Gtk::ORIENTATION_VERTICAL, 16),
      banner_(Gtk::ORIENTATION_VERTICAL, 6),
      progressCard_(Gtk::ORIENTATION_VERTICAL),
      chips_(Gtk::ORIENTATION_HORIZONTAL, 8),
      defaultsCard_(Gtk::ORIENTATION_VERTICAL),
      departmentRow_(Gtk::ORIENTATION_VERTICAL, 4),
      visibleRow_(Gtk::ORIENTATION_HORIZONTAL, 12),
      listHeader_(Gtk::ORIENTATION_HORIZONTAL, 8),
      emptyState_(Gtk::ORIENTATION_VERTICAL, 8),
      itemList_(Gtk::ORIENTATION_VERTICAL, 10),
      actions_(Gtk::ORIENTATION_VERTICAL, 8) {
  get_style_context()->add_class("page");

  batchIconOnly(back_, "go-previous-symbolic", "");
  // Supplies the tooltip and accessible name that were passed as empty above, this time from the
  // localized texts.
  LocalizationScope::applyTexts(back_, [this](const AppLocalizations& l10n) {
    back_.set_tooltip_text(l10n.controlBack());
    back_.get_accessible()->set_name(l10n.controlBack());
  });
  ui::Navigator::markBackControl(back_);
  back_.signal_clicked().connect([this] {
    // Without a navigator around the page the click does nothing.
    if (ui::Navigator* navigator = ui::Navigator::of(*this)) navigator->pop();
  });
  appBar_.pack_start(back_, Gtk::PACK_SHRINK);
  ui::PlainText::set(title_, "Upload em Lote de Vídeos (B2B)");
  ui::addWidgetCss(title_, "* { font-weight: bold; font-size: larger; }");
  title_.set_xalign(0);
  ui::ShortenedText::ellipsize(title_);
  appBar_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  batchIconOnly(clear_, "edit-clear-all-symbolic", "Limpar Fila");
  ui::addWidgetCss(clear_, "* { color: " + ui::colors::redAccent.css() + "; }");
  clear_.signal_clicked().connect([this] {
    // clear() notifies its listeners even when there is nothing to remove, so an empty queue is
    // left alone.
    if (!queue_->items().empty()) queue_->clear();
  });
  appBar_.pack_start(clear_, Gtk::PACK_SHRINK);
  appBar_.set_margin_start(8);
  appBar_.set_margin_end(8);
  appBar_.set_margin_top(8);
  pack_start(appBar_, Gtk::PACK_SHRINK);

  // Success banner.
  auto* check = Gtk::make_managed<Gtk::Image>();
  check->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_DIALOG);
  ui::addWidgetCss(*check, batchTextColor(ui::colors::green));
  banner_.pack_start(*check, Gtk::PACK_SHRINK);
  ui::PlainText::set(bannerTitle_, "Lote Concluído com Sucesso!");
  ui::addWidgetCss(bannerTitle_, "* { font-weight: bold; font-size: larger; color: " + ui::colors::green.css() + "; }");
  banner_.pack_start(bannerTitle_, Gtk::PACK_SHRINK);
  bannerText_.set_line_wrap(true);
  bannerText_.set_justify(Gtk::JUSTIFY_CENTER);
  banner_.pack_start(bannerText_, Gtk::PACK_SHRINK);
  batchCard(banner_);
  banner_.set_no_show_all(true);
  body_.pack_start(banner_, Gtk::PACK_SHRINK);

  // Progress of the batch.
  batchCard(progressCard_);
  auto* progressHead = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  ui::PlainText::set(progressTitle_, "Progresso do Lote");
  ui::addWidgetCss(progressTitle_, "* { font-weight: bold; }");
  progressTitle_.set_xalign(0);
  progressHead->pack_start(progressTitle_, Gtk::PACK_EXPAND_WIDGET);
  ui::addWidgetCss(progressPercent_, "* { font-weight: bold; }");
  progressHead->pack_start(progressPercent_, Gtk::PACK_SHRINK);
  progressCard_.pack_start(*progressHead, Gtk::PACK_SHRINK);
  ui::addWidgetCss(progressBar_, "progress, trough { min-height: 8px; } progress { background-color: " +
                                     ui::colors::purple.css() + "; }");
  progressBar_.get_accessible()->set_name("Progresso do Lote");
  progressCard_.pack_start(progressBar_, Gtk::PACK_SHRINK);
  // White stands for the theme's own text colour in batchMetricChip(), not for a literal white.
  batchMetricChip(chips_, chipTotal_, "Total", ui::colors::white);
  batchMetricChip(chips_, chipSent_, "Enviados", ui::colors::greenAccent);
  batchMetricChip(chips_, chipSending_, "Em Envio", ui::colors::blueAccent);
  batchMetricChip(chips_, chipFailed_, "Falhas", ui::colors::redAccent);
  progressCard_.pack_start(chips_, Gtk::PACK_SHRINK);
  body_.pack_start(progressCard_, Gtk::PACK_SHRINK);

  // Batch defaults.
  batchCard(defaultsCard_);
  ui::PlainText::set(defaultsTitle_, "Metadados Padrão para Todo o Lote");
  ui::addWidgetCss(defaultsTitle_, "* { font-weight: bold; }");
  defaultsTitle_.set_xalign(0);
  defaultsCard_.pack_start(defaultsTitle_, Gtk::PACK_SHRINK);
  ui::PlainText::set(departmentLabel_, "Departamento Padrão");
  departmentLabel_.set_xalign(0);
  departmentLabel_.set_mnemonic_widget(department_);
  department_.get_accessible()->set_name("Departamento Padrão");
  department_.signal_changed().connect([this] {
    // refreshDepartments() empties and refills the combo box, which fires this signal. Acting on
    // it would overwrite the chosen default and the department of the queued items.
    if (fillingDepartments_) return;
    const int row = department_.get_active_row_number();
    // The row is -1 when nothing is selected. Rows and shownDepartments_ match by position, so the
    // index is checked against that list before use.
    if (row < 0 || row >= static_cast<int>(shownDepartments_.size())) return;
    defaultDepartment_ = shownDepartments_[row];
    // A new default replaces the department of each queued item, including one that is uploaded
    // but not committed: its commit entry reads the field only when the commit is built.
    for (const auto& item : queue_->items()) item->department = defaultDepartment_;
  });
  departmentRow_.pack_start(departmentLabel_, Gtk::PACK_SHRINK);
  departmentRow_.pack_start(department_, Gtk::PACK_SHRINK);
  // Stays hidden until refreshDepartments() has at least one name to offer.
  departmentRow_.set_no_show_all(true);
  defaultsCard_.pack_start(departmentRow_, Gtk::PACK_SHRINK);
  ui::PlainText::set(tagsLabel_, "Tags Padrão (separadas por vírgula)");
  tagsLabel_.set_xalign(0);
  tagsLabel_.set_mnemonic_widget(tags_);
  tags_.set_placeholder_text("ex: Treinamento 2026, NR-10, Operações");
  tags_.get_accessible()->set_name("Tags Padrão (separadas por vírgula)");
  tags_.signal_changed().connect([this] {
    // Each edit parses the whole field again and replaces the tags of the queued items. Emptying
    // the field leaves them without tags, and a commit then uses the defaults its run was started
    // with.
    const auto tags = tagsFromText(tags_.get_text().raw());
    for (const auto& item : queue_->items()) item->tags = tags;
  });
  defaultsCard_.pack_start(tagsLabel_, Gtk::PACK_SHRINK);
  defaultsCard_.pack_start(tags_, Gtk::PACK_SHRINK);
  auto* visibleTexts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  ui::PlainText::set(visibleLabel_, "Publicar e tornar visível imediatamente");
  visibleLabel_.set_xalign(0);
  ui::PlainText::set(visibleHint_, "Se desativado, os vídeos iniciam ocultos para revisão de gestor.");
  visibleHint_.set_xalign(0);
  visibleHint_.set_line_wrap(true);
  ui::addWidgetCss(visibleHint_, "* { font-size: small; opacity: 0.7; }");
  visibleTexts->pack_start(visibleLabel_, Gtk::PACK_SHRINK);
  visibleTexts->pack_start(visibleHint_, Gtk::PACK_SHRINK);
  visibleRow_.pack_start(*visibleTexts, Gtk::PACK_EXPAND_WIDGET);
  visible_.set_valign(Gtk::ALIGN_CENTER);
  visible_.get_accessible()->set_name("Publicar e tornar visível imediatamente");
  // Only remembered here. startBatch() passes the value on as a copy, so moving the switch during
  // a run affects the next run and not the current one.
  visible_.property_active().signal_changed().connect([this] { isVisible_ = visible_.get_active(); });
  visibleRow_.pack_start(visible_, Gtk::PACK_SHRINK);
  defaultsCard_.pack_start(visibleRow_, Gtk::PACK_SHRINK);
  body_.pack_start(defaultsCard_, Gtk::PACK_SHRINK);

  // The list.
  ui::addWidgetCss(listTitle_, "* { font-weight: bold; }");
  listTitle_.set_xalign(0);
  listHeader_.pack_start(listTitle_, Gtk::PACK_EXPAND_WIDGET);
  add_.set_label("Adicionar Vídeos");
  add_.signal_clicked().connect([this] { pickMultipleVideos(); });
  listHeader_.pack_start(add_, Gtk::PACK_SHRINK);
  body_.pack_start(listHeader_, Gtk::PACK_SHRINK);

  auto* cloud = Gtk::make_managed<Gtk::Image>();
  cloud->set_from_icon_name("folder-download-symbolic", Gtk::ICON_SIZE_DIALOG);
  cloud->set_pixel_size(64);
  emptyState_.pack_start(*cloud, Gtk::PACK_SHRINK);
  auto* emptyTitle = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*emptyTitle, "Nenhum vídeo selecionado para o lote");
  ui::addWidgetCss(*emptyTitle, "* { font-weight: bold; }");
  emptyState_.pack_start(*emptyTitle, Gtk::PACK_SHRINK);
  auto* emptyText = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*emptyText, "Clique no botão acima para escolher os arquivos de treinamento.");
  emptyText->set_line_wrap(true);
  ui::addWidgetCss(*emptyText, "* { opacity: 0.7; }");
  emptyState_.pack_start(*emptyText, Gtk::PACK_SHRINK);
  emptyState_.set_margin_top(32);
  emptyState_.set_no_show_all(true);
  body_.pack_start(emptyState_, Gtk::PACK_SHRINK);
  body_.pack_start(itemList_, Gtk::PACK_SHRINK);

  primaryStyle_ = Gtk::CssProvider::create();
  primary_.get_style_context()->add_provider(primaryStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  primary_.signal_clicked().connect([this] { onPrimary(); });
  secondary_.signal_clicked().connect([this] { onSecondary(); });
  secondary_.set_no_show_all(true);
  actions_.pack_start(primary_, Gtk::PACK_SHRINK);
  actions_.pack_start(secondary_, Gtk::PACK_SHRINK);
  waitReason_.set_xalign(0);
  waitReason_.set_line_wrap(true);
  ui::addWidgetCss(waitReason_, "* { font-size: small; opacity: 0.7; }");
  waitReason_.set_no_show_all(true);
  actions_.set_no_show_all(true);
  body_.pack_start(actions_, Gtk::PACK_SHRINK);
  body_.pack_start(waitReason_, Gtk::PACK_SHRINK);

  body_.set_margin_start(16);
  body_.set_margin_end(16);
  body_.set_margin_top(8);
  body_.set_margin_bottom(24);
  scroller_.add(body_);
  // With no horizontal scrolling the content's minimum width counts toward the page's, which is
  // why long labels on this page wrap or are ellipsized.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  // The queue can outlive the page while a detached run finishes, so the callback, which captures
  // `this`, is wrapped in the page's lifetime.
  queueListener_ = queue_->addListener(lifetime_.wrap([this] { refresh(); }));
  // This callback also captures `this` but is not wrapped, so the destructor has to disconnect it.
  progressConnection_ = queue_->signalProgress().connect([this](const BatchUploadQueue::ItemPtr& item) {
    // The pointers serve only as keys: showProgress() compares them with the cards' items and does
    // not dereference them. Repeated reports for one item collapse into one entry.
    movedItems_.insert(item.get());
    // At most once a frame, however many blocks were written meanwhile.
    if (!progressTick_) {
      progressTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Returning false removes the callback, so its id is cleared first: the next progress
        // report must find 0 to schedule another frame, and the destructor must not remove an id
        // that is already gone.
        progressTick_ = 0;
        showProgress();
        return false;
      });
    }
  });
  show_all();
  // show_all() stops at parts marked no-show-all; their own content is shown
  // once here, and the parts themselves follow the queue.
  for (Gtk::Container* part : std::initializer_list<Gtk::Container*>{&banner_, &departmentRow_, &emptyState_}) {
    for (Gtk::Widget* child : part->get_children()) child->show_all();
  }
  // actions_ is marked no-show-all, so show_all() did not reach its children. The primary button
  // is shown whenever its box is, while refresh() decides about the secondary one.
  primary_.show();
  refresh();
}

// Detaches what still refers to this page. The queue may live on inside a run and keep emitting
// progress, so the signal goes first and cannot schedule another tick after the pending one is
// removed.
BatchUploadScreen::~BatchUploadScreen() {
  progressConnection_.disconnect();
  if (progressTick_) remove_tick_callback(progressTick_);
}

// Paints the progress collected since the last frame. Only cards whose item moved are touched, the
// set is emptied for the next frame, and the overall figure is computed once however many items
// moved.
void BatchUploadScreen::showProgress() {
  for (const auto& card : cards_) {
    if (movedItems_.contains(card->item.get())) card->updateProgress();
  }
  movedItems_.clear();
  showOverallProgress();
}

// Used by refresh() and by the per-frame path. The mean is read once for both widgets, so the
// percentage and the bar show the same value.
void BatchUploadScreen::showOverallProgress() {
  const double overall = queue_->overallProgress();
  ui::PlainText::set(progressPercent_, text::Percentage::text(overall));
  progressBar_.set_fraction(overall);
}

// Null for an unknown id, and also when the card's bar is hidden because its item was not
// uploading at the last update(). The card owns the bar, so the pointer must not be kept past the
// card's removal.
Gtk::ProgressBar* BatchUploadScreen::progressBarOf(const std::string& itemId) {
  for (const auto& card : cards_) {
    if (card->item->id == itemId) return card->bar.get_visible() ? &card->bar : nullptr;
  }
  return nullptr;
}

void BatchUploadScreen::on_map() {
  Gtk::Box::on_map();
  // A widget is mapped again each time it is shown again; the flag keeps the listener and the
  // fetch to the first time.
  if (fetchedDepartments_) return;
  fetchedDepartments_ = true;
  ManagementProvider* state = management();
  if (state) {
    managementListener_ = state->addListener(lifetime_.wrap([this] { refreshDepartments(); }));
    // Shows the names the provider already holds, without waiting for the fetch scheduled below.
    refreshDepartments();
  }
  // Drawing goes before default-priority idles: this runs after the first frame.
  Glib::signal_idle().connect_once(lifetime_.wrap([this] {
    if (ManagementProvider* state = management()) async::detach(state->fetchDepartmentsAndRegions());
  }));
}

// Null when no provider is found, which each caller here checks. It is looked up on every call
// instead of being kept, so no stored pointer can go stale.
ManagementProvider* BatchUploadScreen::management() const {
  return ui::StateScope::maybeRead<ManagementProvider>(*this);
}

// Derives a default title from a file name by dropping the last extension, turning underscores and
// hyphens into spaces and trimming: NR-10_intro.v2.mp4 becomes NR 10 intro.v2. If nothing is left,
// as with .mp4, the name is returned unchanged.
std::string BatchUploadScreen::titleFromFileName(std::string_view fileName) {
  std::string title(fileName);
  const size_t dot = title.rfind('.');
  // A dot with a slash somewhere after it belongs to a directory and not to an extension, so
  // a.b/video is not cut.
  if (dot != std::string::npos && title.find('/', dot) == std::string::npos) title.resize(dot);
  for (char& c : title) {
    if (c == '_' || c == '-') c = ' ';
  }
  title = text::trimBlanks(title);
  return title.empty() ? std::string(fileName) : title;
}

// Uses binary units with one decimal and switches at 1048576 bytes: 1572864 gives 1.5 MB and 512
// gives 0.5 KB. Just below the switch, 1048575 rounds to 1024.0 KB. An item whose size could not
// be read holds 0 and shows 0.0 KB.
std::string BatchUploadScreen::formatSize(std::uint64_t bytes) {
  char text[64];
  if (bytes >= kBatchMebibyte) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kBatchMebibyte);
  } else {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  }
  return text;
}

// Splits at commas, trims each piece and drops empty ones, keeping order and duplicates: "a, ,b"
// gives a and b. Text made up of blanks gives an empty list.
std::vector<std::string> BatchUploadScreen::tagsFromText(std::string_view text) {
  std::vector<std::string> tags;
  const std::string whole = text::trimBlanks(text);
  size_t from = 0;
  while (!whole.empty() && from <= whole.size()) {
    // The last piece has no comma after it, so the text's length takes the place of npos. `from`
    // then becomes the length plus one, which ends the loop. After a trailing comma `from` equals
    // the length, and substr() accepts that and returns an empty piece.
    const size_t comma = std::min(whole.find(',', from), whole.size());
    std::string tag = text::trimBlanks(std::string_view(whole).substr(from, comma - from));
    if (!tag.empty()) tags.push_back(std::move(tag));
    from = comma + 1;
  }
  return tags;
}

// Picking belongs to the page's own tasks because the coroutine uses the page's fields and widgets
// after its wait; startBatch() detaches its run instead.
void BatchUploadScreen::pickMultipleVideos() { tasks_.spawn(pickAndQueue()); }

async::Task<void> BatchUploadScreen::pickAndQueue() {
  // With no chooser registered the button does nothing.
  if (!sl().isRegistered<services::FileChooser>()) co_return;
  std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
  services::OpenFileOptions options;
  options.title = "Adicionar Vídeos";
  services::FileFilter videos;
  videos.name = "Vídeos";
  videos.patterns = {"*.mp4", "*.mov", "*.m4v", "*.webm", "*.mkv", "*.avi"};
  videos.mimeTypes = {"video/*"};
  options.filters.push_back(std::move(videos));
  auto picking = chooser->openFiles(std::move(options));
  std::vector<std::filesystem::path> paths = co_await picking;
  // addItems() resets the committed state and notifies even for an empty list, so a pick without
  // files must not reach it.
  if (paths.empty()) co_return;

  // Read after the wait, so the new items get the tags that are in the field once the chooser has
  // closed.
  const std::vector<std::string> tags = tagsFromText(tags_.get_text().raw());
  std::vector<BatchUploadQueue::ItemPtr> items;
  for (const auto& path : paths) {
    // Ids must differ even for one file picked twice in the same microsecond.
    std::int64_t micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Three paths handled within microsecond 500 get 500, 501 and 502. A clock that was set back
    // is covered in the same way.
    if (micros <= lastIdMicros_) micros = lastIdMicros_ + 1;
    lastIdMicros_ = micros;
    const std::string name = path.filename().string();
    std::error_code ec;
    // The error_code overload does not throw for an unreadable file. Its size is recorded as 0
    // below, and the upload later fails that item as having no data.
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    items.push_back(std::make_shared<BatchUploadItem>("item_" + std::to_string(micros) + "_" + name, path,
                                                      ec ? 0 : size, titleFromFileName(name), defaultDepartment_,
                                                      tags));
  }
  // The queue's notification brings the new cards in through refresh(), so nothing is drawn here.
  queue_->addItems(std::move(items));
}

// Like progressBarOf(), null for an unknown id or a hidden widget; this button is hidden while the
// queue is running.
Gtk::Button* BatchUploadScreen::removeButtonOf(const std::string& itemId) {
  for (const auto& card : cards_) {
    if (card->item->id == itemId) return card->remove.get_visible() ? &card->remove : nullptr;
  }
  return nullptr;
}

// Refills the combo box only when the names differ from those shown, so a provider notification
// about something else leaves the selection alone.
void BatchUploadScreen::refreshDepartments() {
  ManagementProvider* state = management();
  const std::vector<std::string> departments = state ? state->departments() : std::vector<std::string>{};
  departmentRow_.set_visible(!departments.empty());
  if (departments == shownDepartments_) return;
  fillingDepartments_ = true;
  department_.remove_all();
  for (const auto& name : departments) department_.append(name);
  shownDepartments_ = departments;
  // -1 leaves the box without a selection, also when the chosen default is not among the names.
  // defaultDepartment_ itself is kept, so a later list that contains it selects it again.
  int active = -1;
  for (size_t i = 0; defaultDepartment_ && i < departments.size(); ++i) {
    if (departments[i] == *defaultDepartment_) active = static_cast<int>(i);
  }
  department_.set_active(active);
  fillingDepartments_ = false;
}

// Matches the cards to the queue's items and then updates each one. Cards of items that stay are
// reused, so adding or removing one video does not rebuild the widgets of the others.
void BatchUploadScreen::refreshItems() {
  const auto items = queue_->items();
  bool same = items.size() == cards_.size();
  // The same pointers in the same order mean the layout is still right, and only the cards'
  // contents need updating.
  for (size_t i = 0; same && i < items.size(); ++i) same = cards_[i]->item == items[i];
  if (!same) {
    // Reused frames are packed again in the queue's order, and a widget can have only one parent,
    // so they are all taken out first.
    for (const auto& card : cards_) itemList_.remove(card->frame);
    std::vector<std::unique_ptr<ItemCard>> kept;
    for (const auto& item : items) {
      std::unique_ptr<ItemCard> card;
      for (auto& old : cards_) {
        // Moving a card out leaves a null in cards_, hence the test of `old` before it is
        // dereferenced for the next item.
        if (old && old->item == item) card = std::move(old);
      }
      if (!card) {
        card = std::make_unique<ItemCard>(item);
        const std::string id = item->id;
        card->remove.signal_clicked().connect([this, id] { queue_->removeItem(id); });
      }
      itemList_.pack_start(card->frame, Gtk::PACK_SHRINK);
      kept.push_back(std::move(card));
    }
    cards_ = std::move(kept);
  }
  const bool running = queue_->isRunning();
  for (const auto& card : cards_) card->update(running);
}

// Derives the page from the queue's current state, whatever the notification was about, so
// listeners need no details of the change.
void BatchUploadScreen::refresh() {
  const BatchUploadQueue& queue = *queue_;
  const std::size_t total = queue.items().size();
  // Finished uploads are not enough: until the backend's reply, or after a commit that failed, the
  // page must not announce success.
  const bool done = queue.isAllCompleted() && queue.isCommitted();

  banner_.set_visible(done);
  ui::PlainText::set(bannerText_,
                     "Todos os " + std::to_string(total) +
                         " vídeos foram registrados com sucesso e estão sendo processados pela IA em segundo plano.");

  showOverallProgress();
  ui::PlainText::set(chipTotal_, std::to_string(total));
  ui::PlainText::set(chipSent_, std::to_string(queue.completedCount()));
  ui::PlainText::set(chipSending_, std::to_string(queue.uploadingCount()));
  ui::PlainText::set(chipFailed_, std::to_string(queue.failedCount()));

  ui::PlainText::set(listTitle_, "Vídeos Selecionados (" + std::to_string(total) + ")");
  // Adding is possible again as soon as a run is cancelled, but not on a finished batch, which has
  // to be cleared first.
  add_.set_sensitive(!queue.isRunning() && !done);
  emptyState_.set_visible(total == 0);
  refreshItems();

  // The order of the tests matters. Running comes before failures, so a run in which one video has
  // already failed still offers to cancel, and a retry is offered only after it.
  Action action = Action::None;
  std::string primaryText;
  ui::Color primaryColor = ui::colors::purple;
  if (total == 0) {
    action = Action::None;
  } else if (queue.isRunning()) {
    action = Action::Cancel;
    primaryText = "CANCELAR PROCESSO EM LOTE";
    primaryColor = ui::colors::redAccent;
  } else if (done) {
    action = Action::Finish;
    primaryText = "CONCLUIR E VER VÍDEOS NO PAINEL";
    primaryColor = ui::colors::green;
  } else if (!queue.hasFailures()) {
    // Also reached when the uploads are done but their commit failed; starting again then uploads
    // nothing and only repeats the commit.
    action = Action::Start;
    primaryText = "INICIAR UPLOAD DE " + std::to_string(total) + " VÍDEOS";
  } else {
    action = Action::Retry;
    primaryText = "REENVIAR APENAS OS " + std::to_string(queue.failedCount()) + " VÍDEOS COM FALHA";
    primaryColor = ui::colors::amber;
  }
  // Stored for the click handlers, so a click does what the button's label announced.
  action_ = action;
  actions_.set_visible(action != Action::None);
  primary_.set_label(primaryText);
  // refresh() runs on each notification, but the stylesheet is parsed again only when the colour
  // has changed.
  if (primaryColor.css() != primaryColor_) {
    primaryColor_ = primaryColor.css();
    primaryStyle_->load_from_data("* { background-image: none; background-color: " + primaryColor_ +
                                  "; color: white; font-weight: bold; padding: 10px; }");
  }
  // A run that was cancelled still finishes its transfers and commit; until
  // then, and when nothing is left to send, starting again does nothing.
  primary_.set_sensitive(action == Action::Cancel || action == Action::Finish || queue.canStart());
  const bool waiting = (action == Action::Start || action == Action::Retry) && queue.isBusy();
  std::string reason;
  if (waiting) {
    const AppLocalizations* l10n = AppLocalizations::of(*this);
    // Falls back to the Portuguese texts when no localizations are found around the page.
    reason = (l10n ? *l10n : lookupAppLocalizations(Locale("pt"))).batchWaitingCancelled();
  }
  ui::PlainText::set(waitReason_, reason);
  waitReason_.set_visible(waiting);
  // The reason for the disabled button is repeated in its tooltip and for screen readers. Outside
  // the wait the text is empty, which also removes an earlier reason from both.
  primary_.set_tooltip_text(reason);
  primary_.get_accessible()->set_description(reason);
  const bool withSecondary = action == Action::Finish || action == Action::Retry;
  secondary_.set_visible(withSecondary);
  // Both labels lead to the same clear() in onSecondary(); only the wording follows the situation.
  secondary_.set_label(action == Action::Finish ? "Enviar Outro Lote de Vídeos" : "Limpar e Recomeçar");
}

void BatchUploadScreen::onPrimary() {
  switch (action_) {
    case Action::Cancel:
      queue_->cancelAll();
      break;
    case Action::Finish: {
      // Started before pop(), while the provider can still be looked up from this page, and
      // detached so that the reload is not tied to the page being left.
      if (ManagementProvider* state = management()) async::detach(state->loadAllData());
      if (ui::Navigator* navigator = ui::Navigator::of(*this)) navigator->pop();
      break;
    }
    case Action::Start:
    case Action::Retry:
      startBatch();
      break;
    case Action::None:
      break;
  }
}

void BatchUploadScreen::onSecondary() {
  // Repeats the rule by which refresh() shows the button, so a click under another action cannot
  // clear a queue that is running.
  if (action_ == Action::Finish || action_ == Action::Retry) queue_->clear();
}

// The defaults are read at the click and handed over by value. Later edits of the fields change
// the items but not the fallback values of this run.
void BatchUploadScreen::startBatch() {
  // Not the page's task: closing the page must not stop the batch.
  async::detach(queue_->startBatchUpload(defaultDepartment_, tagsFromText(tags_.get_text().raw()), isVisible_));
}

// The caller receives ownership through the base widget type and needs no knowledge of the page's
// class.
std::unique_ptr<Gtk::Widget> buildBatchUploadScreen() { return std::make_unique<BatchUploadScreen>(); }

}  // namespace quorlen::app
