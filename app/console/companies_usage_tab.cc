/*
 * Loads the companies, shows them as a list of cards and runs what the cards' buttons ask for. A
 * load moves the stack from spinner to list or error text, and a successful limits save starts
 * another load. The work runs in static coroutines that get the tab as a pointer plus a lifetime
 * token, and they test the token after a wait before touching the tab. Loads and the audit dialog
 * belong to tasks_ or the pull control, while limit edits and tenant switches are detached so that
 * they can outlive the tab.
 */
#include "app/console/companies_usage_tab.h"

#include <algorithm>

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include "app/console/audit_log_tab.h"
#include "app/console/company_limits_dialog.h"
#include "app/console/company_usage_card.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

using nlohmann::json;

namespace {

constexpr ui::Color kCompaniesSimulation{0xFF673AB7};
// Largest size of the audit dialog; runAudit() reduces it to fit the window.
constexpr int kAuditWidth = 1050;
constexpr int kAuditHeight = 720;

// Falls back when the key is missing or holds something other than text. An empty text is returned
// as it is, so callers test for it themselves.
std::string companiesText(const json& company, const char* key, const std::string& fallback) {
  // contains() has to come before the lookup: on a const object, operator[] must not be given a
  // missing key.
  if (!company.is_object() || !company.contains(key) || !company[key].is_string()) return fallback;
  return company[key].get<std::string>();
}

}  // namespace

CompaniesUsageTab::CompaniesUsageTab(Impersonate onImpersonate)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      onImpersonate_(std::move(onImpersonate)),
      pull_([this] { return load(this, lifetime_.weak()); }, "Atualizando empresas"),
      list_(ui::VirtualList::Delegate{[this](std::size_t index) { return buildCard(index); }, {}}, 400, 180) {
  get_style_context()->add_class("companies-usage-tab");
  auto spinner = std::make_unique<ActivitySpinner>(32);
  // The plain pointer stays usable after release() because the stack then owns the managed spinner
  // for as long as the tab lives.
  spinner_ = spinner.get();
  spinner_->set_halign(Gtk::ALIGN_CENTER);
  spinner_->set_valign(Gtk::ALIGN_CENTER);
  spinner_->get_accessible()->set_name("Carregando empresas");
  stack_.add(*Gtk::manage(spinner.release()), "loading");
  errorLabel_.set_line_wrap(true);
  errorLabel_.set_justify(Gtk::JUSTIFY_CENTER);
  ui::addWidgetCss(errorLabel_, "* { color: " + ui::colors::red.css() + "; }");
  stack_.add(errorLabel_, "error");
  pull_.scroller().set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  pull_.scroller().add(list_);
  stack_.add(pull_, "list");
  stack_.set_vexpand(true);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  // The pages must be visible before show() picks one, since a Gtk::Stack does not switch to a
  // hidden child.
  show_all();
  show(State::Loading);
}

// Cancels the tab's own tasks while all its members still exist. Detached runs go on and find out
// through their token that the tab is gone.
CompaniesUsageTab::~CompaniesUsageTab() { tasks_.cancelAll(); }

bool CompaniesUsageTab::open() const { return ui::WidgetLifetime::pageShown(*this); }

// The token is tested first because self may already be destroyed, and open() would then read
// freed memory. A tab that lives but whose page is not shown counts as not alive too.
bool CompaniesUsageTab::alive(CompaniesUsageTab* self, const async::LifetimeToken::Weak& token) {
  return token.alive() && self->open();
}

void CompaniesUsageTab::reload() { tasks_.spawn(load(this, lifetime_.weak())); }

// Switches the visible page and runs the spinner only while loading. For Failed, error_ must be
// set beforehand, as its text is copied into the label here.
void CompaniesUsageTab::show(State state) {
  state_ = state;
  if (state == State::Loading) {
    spinner_->start();
    stack_.set_visible_child("loading");
    return;
  }
  spinner_->stop();
  if (state == State::Failed) {
    ui::PlainText::set(errorLabel_, error_);
    stack_.set_visible_child("error");
  } else {
    stack_.set_visible_child("list");
  }
}

async::Task<void> CompaniesUsageTab::load(CompaniesUsageTab* self, async::LifetimeToken::Weak alive) {
  // Before the first request the page may not be pushed yet.
  if (!alive.alive()) co_return;
  // Numbers this load so that a later one can outdate it. If loads 4 and 5 are both waiting, the
  // reply to 4 finds generation_ at 5 and leaves without touching the list or the error, even when
  // it failed.
  const std::uint64_t generation = ++self->generation_;
  self->error_.clear();
  self->show(State::Loading);
  auto api = sl().get<services::ApiService>();
  auto auth = sl().get<services::AuthService>();
  OperatorsService service(*api, *auth, auth->clock());
  OperatorsService::Companies result = co_await service.fetchCompaniesUsage();
  // The wait may have outlived the tab, so generation_ may be read only after the alive test.
  if (!CompaniesUsageTab::alive(self, alive) || generation != self->generation_) co_return;
  if (result.list) {
    // The records go in before the row count, because the list builds its rows through
    // buildCard(), which reads companies_. A failed load leaves the former records in place behind
    // the error page.
    self->companies_ = std::move(*result.list);
    self->list_.setRowCount(self->companies_.size());
    self->show(State::List);
  } else {
    self->error_ = result.error;
    self->show(State::Failed);
  }
}

// The actions hold the row's index and not its record, so a click acts on whatever companies_ has
// at that place by then. That is why the three handlers check the index again.
std::unique_ptr<Gtk::Widget> CompaniesUsageTab::buildCard(std::size_t index) {
  CompanyUsageCard::Actions actions;
  actions.editLimits = [this, index] { editLimits(index); };
  actions.openAudit = [this, index] { openAudit(index); };
  actions.simulate = [this, index] { simulate(index); };
  return std::make_unique<CompanyUsageCard>(companies_.at(index), std::move(actions));
}

CompanyUsageCard* CompaniesUsageTab::cardAt(std::size_t index) const {
  return dynamic_cast<CompanyUsageCard*>(list_.rowAt(index));
}

void CompaniesUsageTab::editLimits(std::size_t index) {
  if (index >= companies_.size()) return;
  // Detached: a save the operator confirmed finishes even if the console
  // rebuilds meanwhile.
  async::detach(runLimits(this, lifetime_.weak(), companies_[index]));
}

// Asks for new limits, saves them and reports the result. The company is a copy, since a reload
// may replace companies_ while the dialog is open. A dismissed dialog ends the run without a
// request, and a failed save shows its message and leaves the list as it was.
async::Task<void> CompaniesUsageTab::runLimits(CompaniesUsageTab* self, async::LifetimeToken::Weak alive,
                                               json company) {
  const std::string companyId = companiesText(company, "company_id", "");
  if (companyId.empty()) co_return;
  const AppLocalizations* l10n = AppLocalizations::of(*self);
  const AppLocalizations& texts = l10n ? *l10n : lookupAppLocalizations(Locale("pt"));
  ui::DialogBuilder<OperatorsService::Limits> builder = [company, &texts](auto handle) {
    return std::make_unique<CompanyLimitsDialog>(company, texts, std::move(handle));
  };
  std::optional<OperatorsService::Limits> limits =
      co_await ui::showDialog<OperatorsService::Limits>(*self, std::move(builder));
  // Limits confirmed are saved, even if the console rebuilt meanwhile.
  if (!limits) co_return;
  auto api = sl().get<services::ApiService>();
  auto auth = sl().get<services::AuthService>();
  OperatorsService service(*api, *auth, auth->clock());
  const std::string problem = co_await service.saveLimits(companyId, *limits);
  // The save is done by now; only the message and the reload need a living tab.
  if (!CompaniesUsageTab::alive(self, alive)) co_return;
  if (!problem.empty()) {
    ui::SnackBar::show(*self, problem);
    co_return;
  }
  // Looked up afresh because the language may have changed during the two waits.
  const AppLocalizations* now = AppLocalizations::of(*self);
  ui::SnackBar::show(*self, (now ? *now : lookupAppLocalizations(Locale("pt"))).opsLimitsSaved());
  self->reload();
}

void CompaniesUsageTab::openAudit(std::size_t index) {
  if (index >= companies_.size()) return;
  // Held in tasks_, so it is cancelled with the tab: unlike a limits save or a tenant switch, it
  // has no change to complete.
  tasks_.spawn(runAudit(this, lifetime_.weak(), companies_[index]));
}

async::Task<void> CompaniesUsageTab::runAudit(CompaniesUsageTab* self, async::LifetimeToken::Weak alive, json company) {
  const std::string companyId = companiesText(company, "company_id", "");
  if (companyId.empty()) co_return;
  const std::string name = companiesText(company, "appName", "Empresa");
  int width = kAuditWidth, height = kAuditHeight;
  // Leaves 48 pixels of the window free, down to a floor of 320×240. A window of 900×600 gives a
  // dialog of 852×552, and one 300 wide still gets 320.
  if (auto* window = dynamic_cast<Gtk::Window*>(self->get_toplevel())) {
    // The dialog shrinks with a smaller window.
    width = std::min(width, std::max(320, window->get_allocated_width() - 48));
    height = std::min(height, std::max(240, window->get_allocated_height() - 48));
  }
  ui::DialogBuilder<bool> builder = [self, companyId, name, width, height](ui::DialogHandle<bool> handle) {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_size_request(width, height);
    box->get_style_context()->add_class("company-audit-dialog");
    ui::addWidgetCss(*box, "* { background-color: #0F172A; border-radius: 16px; padding: 16px; }");
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    // The header sits on the dark card in either scheme; the trail below keeps the theme's.
    head->get_style_context()->add_class("on-dark");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("document-open-recent-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    head->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* title = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*title, "Trilha de Auditoria & Compliance - " + name);
    ui::ShortenedText::ellipsize(*title);
    ui::addWidgetCss(*title, "* { font-weight: bold; font-size: 18px; }");
    head->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    close->set_tooltip_text("Fechar");
    close->get_accessible()->set_name("Fechar");
    close->signal_clicked().connect([handle] { handle.dismiss(); });
    head->pack_end(*close, Gtk::PACK_SHRINK);
    box->pack_start(*head, Gtk::PACK_SHRINK);
    auto* trail = Gtk::make_managed<AuditLogTab>(companyId);
    box->pack_start(*trail, Gtk::PACK_EXPAND_WIDGET);
    box->show_all();
    // A borrowed pointer: the returned box belongs to the dialog, so the pointer is valid only
    // until the dialog closes.
    self->auditDialog_ = box.get();
    return box;
  };
  co_await ui::showDialog<bool>(*self, std::move(builder));
  // Tests the token alone, without open(), because the pointer has to be cleared even when the
  // page is no longer shown.
  if (alive.alive()) self->auditDialog_ = nullptr;
}

// Acts inside a company's tenant. Without a key it only shows a notice; with a callback the owner
// does the switch, and otherwise switchTenant() does.
void CompaniesUsageTab::simulate(std::size_t index) {
  if (index >= companies_.size()) return;
  const json& company = companies_[index];
  const std::string apiKey = companiesText(company, "apiKey", "");
  const std::string name = companiesText(company, "appName", "Empresa");
  if (apiKey.empty()) {
    ui::SnackBar::show(*this, kNoKey, std::nullopt, async::Milliseconds(4000));
    return;
  }
  if (onImpersonate_) {
    onImpersonate_(apiKey, name);
    return;
  }
  // Runs on its own: a tenant switch finishes even when the page goes.
  async::detach(switchTenant(this, lifetime_.weak(), apiKey, name));
}

async::Task<void> CompaniesUsageTab::switchTenant(CompaniesUsageTab* self, async::LifetimeToken::Weak alive,
                                                  std::string apiKey, std::string name) {
  auto auth = sl().get<services::AuthService>();
  const bool switched = co_await auth->setTenant(std::move(apiKey));
  // The switch stands whether or not the tab is still there to report it.
  if (!CompaniesUsageTab::alive(self, alive)) co_return;
  if (switched)
    ui::SnackBar::show(*self, "Simulando empresa: " + name, kCompaniesSimulation);
  else
    ui::SnackBar::show(*self, "Falha ao ativar o Modo de Simulação: " + name, ui::colors::red);
}

}  // namespace quorlen::app
