/*
 * Runs the shop screen from loading to checkout. The constructor shows the spinner and starts
 * loadProducts, which ends in showMessage after a failure or in showProducts after a reply; the
 * stack body_ holds one child for each of these views. showProducts makes one page per category,
 * and a card's buy button comes back through openCheckout to runCheckout, which waits for the
 * sheet and then updates the coin badge. The texts callback rewrites labels in place, so the label
 * lists must match what is on screen. Both coroutines belong to tasks_ and use the screen after
 * their waits.
 */
#include "app/commerce/catalog_screen.h"

#include <exception>
#include <map>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/image.h>

#include "app/commerce/catalog_product_grid.h"
#include "app/commerce/checkout_sheet.h"
#include "app/commerce/ecommerce_service.h"
#include "app/commerce/shop_record.h"
#include "app/core/app_settings.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/brand_color.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/theme_provider.h"
#include "app/core/services/auth_service.h"
#include "platform/log/log.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// Tab labels stay Portuguese in every language; an unknown key is its own label.
std::string catalogTabLabel(const std::string& key) {
  static const std::map<std::string, std::string> labels = {
      {"retail", "Parceiros"}, {"corporate", "Corporativo"}, {"esg", "Causas Sociais"}};
  auto it = labels.find(key);
  return it == labels.end() ? key : it->second;
}

// Null when no AuthService is registered; callers then go on with zero coins, the default
// configuration or the spinner's own colour.
std::shared_ptr<services::AuthService> catalogSession() {
  return sl().isRegistered<services::AuthService>() ? sl().get<services::AuthService>() : nullptr;
}

// Falls back to the Portuguese texts when the lookup returns null, so updateCoins has a text to
// use even from the constructor, when the screen has no parent yet.
const AppLocalizations& catalogTexts(const Gtk::Widget& widget) {
  const AppLocalizations* l10n = AppLocalizations::of(widget);
  return l10n ? *l10n : lookupAppLocalizations(Locale("pt"));
}

Gtk::Label* catalogMessageLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  label->set_halign(Gtk::ALIGN_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->get_style_context()->add_class("dim-label");
  return label;
}

}  // namespace

CatalogScreen::CatalogScreen() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("page");
  get_style_context()->add_class("catalog-screen");

  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  ui::Navigator::markBackControl(back_);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.signal_clicked().connect([this] {
    if (ui::Route* route = ui::Route::of(*this)) route->leave();
  });
  bar_.property_margin() = 8;
  bar_.pack_start(back_, Gtk::PACK_SHRINK);
  ui::addWidgetCss(title_, "* { font-weight: bold; font-size: 18px; }");
  bar_.set_center_widget(title_);

  auto* coin = Gtk::make_managed<Gtk::Image>();
  coin->set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_MENU);
  coinBadge_.pack_start(*coin, Gtk::PACK_SHRINK);
  coinBadge_.pack_start(coins_, Gtk::PACK_SHRINK);
  coinBadge_.set_valign(Gtk::ALIGN_CENTER);
  ui::addWidgetCss(coinBadge_,
                   "* { color: " + ui::inkCss(ui::colors::amber) + "; font-weight: bold; background-color: " +
                       ui::colors::amber.withOpacity(0.15).css() + "; border: 1px solid " +
                       ui::colors::amber.withOpacity(0.3).css() + "; border-radius: 16px; padding: 4px 10px; }");
  bar_.pack_end(coinBadge_, Gtk::PACK_SHRINK);
  updateCoins();
  pack_start(bar_, Gtk::PACK_SHRINK);

  auto spinner = std::make_unique<ActivitySpinner>(32);
  spinner_ = spinner.get();
  spinner_->set_halign(Gtk::ALIGN_CENTER);
  spinner_->set_valign(Gtk::ALIGN_CENTER);
  auto auth = catalogSession();
  if (auth) spinner_->setColor(brandColor(auth->configNotifier().value()));
  body_.add(*Gtk::manage(spinner.release()), "loading");
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  message_.get_style_context()->add_class("dim-label");
  body_.add(message_, "message");
  body_.add(content_, "content");
  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // A Gtk::Stack does not switch to a hidden child, so show_all has to come first.
  body_.set_visible_child("loading");
  spinner_->start();
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations& texts) {
    back_.set_tooltip_text(texts.catalogBack());
    back_.get_accessible()->set_name(texts.catalogBack());
    ui::PlainText::set(title_, texts.catalogTitle());
    updateCoins();
    // Only the failure text is rewritten through showMessage; empty pages have their own labels,
    // and the two lists below stay empty until showProducts has run.
    if (state_ == State::Failed) showMessage(state_);
    for (Gtk::Label* label : emptyReply_) ui::PlainText::set(*label, texts.catalogEmpty());
    for (Gtk::Label* label : pageEmpty_) {
      if (label) ui::PlainText::set(*label, texts.catalogEmptyCategory());
    }
  });
  // Started last because loadProducts uses spinner_, body_ and message_, which must be in place by
  // then.
  tasks_.spawn(loadProducts());
}

// Cancels the coroutines before the widgets they resume into are destroyed.
CatalogScreen::~CatalogScreen() { tasks_.cancelAll(); }

bool CatalogScreen::open() const { return ui::WidgetLifetime::pageShown(*this); }

// The index is the category's position in categories_. Null means the index is out of range,
// nothing has loaded, or that category has no products.
CatalogProductGrid* CatalogScreen::page(std::size_t index) const {
  return index < grids_.size() ? grids_[index] : nullptr;
}

Gtk::Label* CatalogScreen::pageEmptyLabel(std::size_t index) const {
  return index < pageEmpty_.size() ? pageEmpty_[index] : nullptr;
}

// Reads the balance afresh from the session's user on each call; with no session or no user it
// shows 0.
void CatalogScreen::updateCoins() {
  auto auth = catalogSession();
  std::int64_t coins = 0;
  if (auth && auth->currentUser()) coins = auth->currentUser()->coins();
  ui::PlainText::set(coins_, std::to_string(coins));
  coinBadge_.get_accessible()->set_name(std::to_string(coins) + " " + catalogTexts(*this).catalogCoins());
}

// products stays unset when the read throws, and that is how a failure is told from a reply with
// no items: the first leads to showMessage, the second to the empty view in showProducts.
async::Task<void> CatalogScreen::loadProducts() {
  std::optional<nlohmann::ordered_json> products;
  try {
    if (!sl().isRegistered<services::EcommerceService>()) throw services::ShopError("Failed to load products");
    async::Task<nlohmann::ordered_json> reading = sl().get<services::EcommerceService>()->getProducts();
    products = co_await reading;
  } catch (const std::exception& e) {
    log::debug(std::string("Catalog load failed: ") + e.what());
  }
  spinner_->stop();
  if (!products) {
    showMessage(State::Failed);
    co_return;
  }
  std::vector<nlohmann::ordered_json> list;
  for (auto& product : *products) list.push_back(std::move(product));
  showProducts(std::move(list));
}

void CatalogScreen::showMessage(State state) {
  state_ = state;
  const AppLocalizations& texts = catalogTexts(*this);
  ui::PlainText::set(message_, state == State::Failed ? texts.catalogLoadFailed() : texts.catalogEmpty());
  body_.set_visible_child("message");
}

// Has to run only once per screen: it appends to pages_, grids_, pageEmpty_ and content_ without
// clearing them, and loadProducts is its one caller.
void CatalogScreen::showProducts(std::vector<nlohmann::ordered_json> products) {
  auto auth = catalogSession();
  const AppConfig config = auth ? auth->configNotifier().value() : AppConfig(AppConfig::Fields{});
  const ui::Color primary = brandColor(config);
  auto* theme = ui::StateScope::maybeRead<ThemeProvider>(*this);
  const bool dark = theme && theme->isDarkMode();
  const std::string placeholder = AppSettings::current().productPlaceholderImageUrl;
  const AppLocalizations& texts = catalogTexts(*this);

  const std::vector<std::string>& enabled = config.enabledRewardCategories();
  // categories_ always ends up with an entry: none enabled gives retail, one gives that category
  // without tabs, and two or more are kept in their order.
  categories_ = enabled.size() >= 2 ? enabled : std::vector<std::string>{enabled.empty() ? "retail" : enabled.front()};
  state_ = products.empty() ? State::Empty : State::Products;

  // Each call adds exactly one entry to both grids_ and pageEmpty_, null where it does not apply,
  // so their indexes stay in step with categories_. With tabs for retail and esg but only retail
  // products, grids_ holds a grid and null, and pageEmpty_ holds null and a label.
  auto pageFor = [&](const std::string& category) -> Gtk::Widget* {
    if (products.empty()) {
      pageEmpty_.push_back(nullptr);
      grids_.push_back(nullptr);
      Gtk::Label* label = catalogMessageLabel(texts.catalogEmpty());
      emptyReply_.push_back(label);
      return label;
    }
    std::vector<nlohmann::ordered_json> shown;
    // Copies the matches, because the next category filters the same list. A product whose
    // category is not in categories_ appears on no page.
    for (const auto& product : products)
      if (shop_record::category(product) == category) shown.push_back(product);
    if (shown.empty()) {
      Gtk::Label* label = catalogMessageLabel(texts.catalogEmptyCategory());
      pageEmpty_.push_back(label);
      grids_.push_back(nullptr);
      return label;
    }
    auto* grid = Gtk::make_managed<CatalogProductGrid>(std::move(shown), primary, dark, placeholder,
                                                       [this](const nlohmann::ordered_json& p) { openCheckout(p); });
    pageEmpty_.push_back(nullptr);
    grids_.push_back(grid);
    return grid;
  };

  if (categories_.size() >= 2) {
    tabs_ = Gtk::make_managed<Gtk::Notebook>();
    tabs_->get_style_context()->add_class("catalog-tabs");
    ui::addWidgetCss(*tabs_, "tab:checked { box-shadow: inset 0 -3px " + primary.css() + "; }");
    // The other tabs' labels, inside the tabs: the notebook's own provider would not reach them.
    ui::addScreenCss("notebook.catalog-tabs tab:not(:checked) label { opacity: 0.38; }");
    for (const std::string& category : categories_) {
      Gtk::Widget* page = pageFor(category);
      auto* label = Gtk::make_managed<Gtk::Label>();
      ui::PlainText::set(*label, catalogTabLabel(category));
      tabs_->append_page(*page, *label);
      pages_.push_back(page);
    }
    content_.pack_start(*tabs_, Gtk::PACK_EXPAND_WIDGET);
  } else {
    Gtk::Widget* page = pageFor(categories_.front());
    pages_.push_back(page);
    content_.pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
  }
  // The pages were added after the constructor's show_all, so they need one of their own.
  content_.show_all();
  body_.set_visible_child("content");
}

void CatalogScreen::openCheckout(const nlohmann::ordered_json& product) {
  // A click is dropped only when the screen is unmapped and open() is false as well; either one
  // alone lets the checkout start.
  if (!get_mapped() && !open()) return;
  tasks_.spawn(runCheckout(product));
}

// Takes the product by value, since the coroutine waits while the sheet is open and the caller's
// reference points into a grid's products_. The builder carries a copy of its own.
async::Task<void> CatalogScreen::runCheckout(nlohmann::ordered_json product) {
  ui::DialogBuilder<bool> builder = [product](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<CheckoutSheet>(product, std::move(handle));
  };
  ui::ModalOptions options;
  options.transparentBackground = true;
  async::Task<std::optional<bool>> sheet = ui::showBottomSheet<bool>(*this, std::move(builder), options);
  co_await sheet;
  // Whatever the outcome, the checkout may have refreshed the balance.
  updateCoins();
}

}  // namespace quorlen::app
