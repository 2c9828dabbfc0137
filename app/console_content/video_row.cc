/*
 * Builds one row of the video list and refills it each time it is bound to another record. The
 * constructor makes the lasting widgets once; bind() then sets the selection, thumbnail, title and
 * audience line, and rebuilds the actions either as icon buttons or as one menu. Selection and the
 * actions' work stay outside the row and are reached through its callbacks, so a press reports the
 * record held in record_ at that moment. clearActions() has to run before either builder, since
 * both append to the same box and lists.
 */
#include "app/console_content/video_row.h"

#include <gtkmm/separatormenuitem.h>
#include <gtkmm/sizegroup.h>

#include "app/console_content/company_video_record.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_disposal.h"

namespace quorlen::app {
namespace {

// One icon button before it is made. The key and icon are string literals that outlive it, while
// the label is its own copy of the translated text.
struct VideoRowAction {
  const char* key;
  std::string label;
  const char* icon;
};

// Joins the sizes of the three audience lists and leaves out empty ones. With 3 users, no
// departments and 2 regions it gives "3" plus the users suffix, ", ", then "2" plus the regions
// suffix. No space is put between number and suffix, so the translation must bring its own. Three
// empty lists give an empty text.
std::string videoRowAudienceText(const nlohmann::json& record, const AppLocalizations& texts) {
  std::string text;
  auto part = [&](const char* key, const std::string& suffix) {
    const std::size_t count = CompanyVideoRecord::listSize(record, key);
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + suffix;
  };
  part("restrictedToUsers", texts.libUsersCount());
  part("targetedDepartments", texts.libSectorsCount());
  part("targetedRegions", texts.libRegionsCount());
  return text;
}

}  // namespace

// The row stays without content until the first bind(). Only a pointer to the texts is kept, so
// they must outlive the row or be replaced through setTexts().
VideoRow::VideoRow(Callbacks callbacks, const AppLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), callbacks_(std::move(callbacks)), texts_(&texts) {
  set_border_width(6);
  get_style_context()->add_class("video-row");
  // Runs for presses by the user; bind() blocks it while it sets the box itself. Before the first
  // bind there is no record to report, so a toggle is ignored.
  checkToggled_ = check_.signal_toggled().connect([this] {
    if (!record_) return;
    const bool selected = check_.get_active();
    callbacks_.setSelected(CompanyVideoRecord::publicId(*record_), selected);
    if (selected)
      get_style_context()->add_class("selected");
    else
      get_style_context()->remove_class("selected");
  });
  check_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(check_, Gtk::PACK_SHRINK);
  thumbSlot_.set_size_request(80, 45);
  thumbSlot_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(thumbSlot_, Gtk::PACK_SHRINK);
  title_.set_xalign(0);
  ui::ShortenedText::ellipsize(title_);
  // Titles are shown as plain text, so a "<" or "&" in one appears as typed.
  title_.set_use_markup(false);
  audience_.set_xalign(0);
  ui::ShortenedText::ellipsize(audience_);
  // Hidden in orange; everyone in green, a chosen audience in blue, with
  // their text dimmed.
  ui::addWidgetCss(audienceIcon_,
                   "image.hidden { color: #FF9800; } image.public { color: #4CAF50; } "
                   "image.restricted { color: #2196F3; }");
  ui::addWidgetCss(audience_,
                   "label { opacity: 0.7; } label.hidden { opacity: 1; color: " + ui::inkCss("#FF9800") + "; }");
  audienceLine_.pack_start(audienceIcon_, Gtk::PACK_SHRINK);
  audienceLine_.pack_start(audience_, Gtk::PACK_EXPAND_WIDGET);
  textColumn_.set_valign(Gtk::ALIGN_CENTER);
  textColumn_.pack_start(title_, Gtk::PACK_SHRINK);
  textColumn_.pack_start(audienceLine_, Gtk::PACK_SHRINK);
  pack_start(textColumn_, Gtk::PACK_EXPAND_WIDGET);
  actions_.set_valign(Gtk::ALIGN_CENTER);
  pack_end(actions_, Gtk::PACK_SHRINK);
  show_all();
}

// The toggle handler goes first, so nothing can call back into a half-destroyed row. The actions
// are then taken down in the order clearActions() keeps, not in member order.
VideoRow::~VideoRow() {
  checkToggled_.disconnect();
  clearActions();
}

// The record must not be null, as it is dereferenced at once. Everything the previous record left
// on the row has to be overwritten or removed here.
void VideoRow::bind(std::shared_ptr<nlohmann::json> record, bool wide) {
  record_ = std::move(record);
  wide_ = wide;
  const nlohmann::json& video = *record_;
  const std::string id = CompanyVideoRecord::publicId(video);
  const std::optional<std::string> shown = CompanyVideoRecord::shownTitle(video);
  const std::string title = shown.value_or(texts_->libNoTitle());

  // The row keeps no selection of its own, so scrolling a record out of view and back restores its
  // tick from the callback.
  const bool selected = callbacks_.isSelected(id);
  // record_ is already the new one, so an unblocked change would report a selection the user never
  // made. With the handler blocked, the "selected" class has to be set by hand below.
  checkToggled_.block();
  check_.set_active(selected);
  checkToggled_.unblock();
  if (selected)
    get_style_context()->add_class("selected");
  else
    get_style_context()->remove_class("selected");
  check_.get_accessible()->set_name(std::string(texts_->libSelectVideo()) + ": " + title);

  ui::WidgetDisposal::takeOutChildren(thumbSlot_);
  // Stays empty when the record has no text under "url"; a "thumbnailUrl" alone is not used.
  std::optional<std::string> address;
  if (video.contains("url") && video["url"].is_string()) {
    std::optional<std::string> thumbnail;
    if (video.contains("thumbnailUrl") && video["thumbnailUrl"].is_string()) {
      thumbnail = video["thumbnailUrl"].get<std::string>();
    }
    address = sl().get<services::ApiService>()->getThumbnailUrl(video["url"].get<std::string>(), thumbnail);
  }
  auto* image = Gtk::make_managed<AppNetworkImage>(address, 80, 45, "media-playback-start-symbolic", 6);
  thumbSlot_.pack_start(*image, Gtk::PACK_SHRINK);
  // The constructor's show_all() ran before this image existed, and GTK 3 widgets start hidden.
  static_cast<Gtk::Widget*>(image)->show();

  title_.set_text(title);
  const CompanyVideoRecord::Audience audience = CompanyVideoRecord::audience(video);
  switch (audience) {
    case CompanyVideoRecord::Audience::Hidden:
      audienceIcon_.set_from_icon_name("view-conceal-symbolic", Gtk::ICON_SIZE_MENU);
      audience_.set_text(texts_->libHidden());
      break;
    case CompanyVideoRecord::Audience::Public:
      audienceIcon_.set_from_icon_name("network-workgroup-symbolic", Gtk::ICON_SIZE_MENU);
      audience_.set_text(texts_->libEveryone());
      break;
    case CompanyVideoRecord::Audience::Restricted:
      audienceIcon_.set_from_icon_name("system-users-symbolic", Gtk::ICON_SIZE_MENU);
      audience_.set_text(videoRowAudienceText(video, *texts_));
      break;
  }
  const std::pair<CompanyVideoRecord::Audience, const char*> looks[] = {
      {CompanyVideoRecord::Audience::Hidden, "hidden"},
      {CompanyVideoRecord::Audience::Public, "public"},
      {CompanyVideoRecord::Audience::Restricted, "restricted"}};
  // Each look is either added or removed, on icon and label alike. A row going from a hidden video
  // to a public one thus loses "hidden" as it gains "public".
  for (const auto& [kind, name] : looks) {
    for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(&audienceIcon_), static_cast<Gtk::Widget*>(&audience_)}) {
      if (kind == audience)
        part->get_style_context()->add_class(name);
      else
        part->get_style_context()->remove_class(name);
    }
  }

  clearActions();
  if (wide)
    buildIcons(video);
  else
    buildMenu(video);
  actions_.show_all();
}

// The button and item lists hold plain pointers to widgets destroyed here, so they are emptied
// along with them. Afterwards both lookups return nullptr until a builder runs again.
void VideoRow::clearActions() {
  // The menu first: destroying it detaches it from its button.
  menuItems_.clear();
  menu_.reset();
  ui::WidgetDisposal::takeOutChildren(actions_);
  buttons_.clear();
  menuButton_ = nullptr;
}

void VideoRow::buildIcons(const nlohmann::json& record) {
  const bool comments = CompanyVideoRecord::allowComments(record);
  const bool visible = CompanyVideoRecord::isVisible(record);
  std::vector<VideoRowAction> actions = {
      {"comments", texts_->libActComments(), comments ? "user-available-symbolic" : "user-busy-symbolic"},
      {"visibility", texts_->libActVisible(), visible ? "view-reveal-symbolic" : "view-conceal-symbolic"},
      {"target", texts_->libActAudience(), "contact-new-symbolic"},
      {"quiz", texts_->libActQuiz(), CompanyVideoRecord::hasQuiz(record) ? "emblem-ok-symbolic" : "checkbox-symbolic"},
      {"edit", texts_->libActEdit(), "document-edit-symbolic"},
      {"translate", texts_->libActTranslate(), "preferences-desktop-locale-symbolic"},
      {"export", texts_->libActExport(), "package-x-generic-symbolic"},
      {"delete", texts_->libActDelete(), "user-trash-symbolic"},
  };
  // Added last, so the reminder takes the same place that the empty slot fills in rows without a
  // due date.
  if (CompanyVideoRecord::hasDueDate(record)) {
    actions.push_back({"remind", texts_->libActRemind(), "alarm-symbolic"});
  }
  for (const VideoRowAction& action : actions) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_image_from_icon_name(action.icon, Gtk::ICON_SIZE_BUTTON);
    button->set_relief(Gtk::RELIEF_NONE);
    // Delete gets no tooltip; its label is still set as the accessible name.
    if (std::string(action.key) != "delete") button->set_tooltip_text(action.label);
    button->get_accessible()->set_name(action.label);
    // The handler outlives the local list of actions, so it captures its own copy of the key.
    const std::string key = action.key;
    button->signal_clicked().connect([this, key] {
      if (record_) callbacks_.act(key, record_);
    });
    if (std::string(action.key) == "comments" && comments) button->get_style_context()->add_class("active");
    if (std::string(action.key) == "visibility" && visible) button->get_style_context()->add_class("active");
    actions_.pack_start(*button, Gtk::PACK_SHRINK);
    buttons_.emplace_back(key, button);
  }
  if (!CompanyVideoRecord::hasDueDate(record) && !buttons_.empty()) {
    // An empty slot where the reminder goes, so every row's icons line up.
    auto* slot = Gtk::make_managed<Gtk::Box>();
    auto sameSize = Gtk::SizeGroup::create(Gtk::SIZE_GROUP_BOTH);
    // Without a due date the last button is delete, and the slot takes its size. The widgets keep
    // the size group alive after the local reference ends.
    sameSize->add_widget(*buttons_.back().second);
    sameSize->add_widget(*slot);
    actions_.pack_start(*slot, Gtk::PACK_SHRINK);
  }
}

// Offers the same actions as the icon row in another order, with delete set apart behind a
// separator. Labels do not show the current comment or visibility state.
void VideoRow::buildMenu(const nlohmann::json& record) {
  menu_ = std::make_unique<Gtk::Menu>();
  std::vector<std::pair<const char*, std::string>> entries = {
      {"edit", texts_->libActEdit()},           {"target", texts_->libActAudience()},
      {"visibility", texts_->libActVisible()},  {"quiz", texts_->libActQuiz()},
      {"translate", texts_->libActTranslate()}, {"comments", texts_->libActComments()},
      {"export", texts_->libActExport()},
  };
  if (CompanyVideoRecord::hasDueDate(record)) entries.push_back({"remind", texts_->libActRemind()});
  auto addItem = [this](const std::string& key, const std::string& label) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(label);
    // At least 48 pixels high, with -1 leaving the width to the label.
    item->set_size_request(-1, 48);
    item->signal_activate().connect([this, key] {
      if (record_) callbacks_.act(key, record_);
    });
    menu_->append(*item);
    menuItems_.emplace_back(key, item);
  };
  for (const auto& [key, label] : entries) addItem(key, label);
  menu_->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  addItem("delete", texts_->libActDelete());
  menu_->show_all();
  auto* button = Gtk::make_managed<Gtk::MenuButton>();
  button->set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_accessible()->set_name(texts_->libActions());
  button->set_popup(*menu_);
  actions_.pack_start(*button, Gtk::PACK_SHRINK);
  menuButton_ = button;
}

// Gives nullptr in narrow rows, for unknown keys and for "remind" without a due date. The pointer
// holds only until the next bind(), which destroys the buttons.
Gtk::Button* VideoRow::actionButton(const std::string& key) const {
  for (const auto& [name, button] : buttons_) {
    if (name == key) return button;
  }
  return nullptr;
}

// The menu's counterpart of actionButton(): nullptr in wide rows, and valid only until the next
// bind().
Gtk::MenuItem* VideoRow::menuItem(const std::string& key) const {
  for (const auto& [name, item] : menuItems_) {
    if (name == key) return item;
  }
  return nullptr;
}

}  // namespace quorlen::app
