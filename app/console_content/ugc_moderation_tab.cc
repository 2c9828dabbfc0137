/*
 * Draws the pending tips held by UgcProvider and turns the moderator's clicks into calls on that
 * provider. The first idle callback starts the load, and build() makes the body anew from the
 * provider's list, its loading flag and its error. The preview slot has a single video surface,
 * which each rebuild takes out of the old card and puts into the card whose tip id matches.
 * Verdicts run as detached coroutines: they carry a weak lifetime token and test it after waiting,
 * before they touch the tab again.
 */
#include "app/console_content/ugc_moderation_tab.h"

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/console/console_language.h"
#include "app/console_content/moderation_card.h"
#include "app/console_content/tip_reject_dialog.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/wrapping_row.h"
#include "app/core/locator/service_locator.h"
#include "app/creation/ugc_provider.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/pull_to_refresh.h"

namespace quorlen::app {
namespace {

// Snack bar colours, with the alpha in the leading FF. A rejection that went through is orange;
// red is kept for a verdict that could not be delivered, so the two outcomes don't look alike.
constexpr ui::Color kTipGreen(0xFF4CAF50);
constexpr ui::Color kTipRed(0xFFF44336);
constexpr ui::Color kTipOrange(0xFFFF9800);

// Gives null when no factory is registered, and the constructor hands that null on to the preview
// slot.
std::shared_ptr<media::MediaPlayerFactory> programTipPlayers() {
  return sl().isRegistered<media::MediaPlayerFactory>() ? sl().get<media::MediaPlayerFactory>() : nullptr;
}

// Without a messenger the text is dropped; the verdict itself doesn't depend on it being shown.
void showTipSnack(ui::Messenger* messenger, std::string text, ui::Color colour) {
  if (messenger) messenger->showSnackBar(ui::SnackBar{std::move(text), colour});
}

}  // namespace

UgcModerationTab::UgcModerationTab() : UgcModerationTab(programTipPlayers()) {}

UgcModerationTab::UgcModerationTab(std::shared_ptr<media::MediaPlayerFactory> players)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      body_([this](ui::Rebuilder& self) { return build(self); }),
      preview_(std::move(players)) {
  get_style_context()->add_class("ugc-moderation-tab");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  // After the first frame, as the loads of the other console views.
  firstLoad_ = Glib::signal_idle().connect([this] {
    // The provider is looked up from this widget's place in the tree, so the lookup waits until
    // the tab has been placed. Without a provider nothing is loaded. Returning false below removes
    // the idle handler after one run.
    if (auto* tips = ui::StateScope::maybeRead<UgcProvider>(*this)) async::detach(tips->fetchPendingVideos());
    return false;
  });
}

UgcModerationTab::~UgcModerationTab() {
  // The idle handler holds a bare this, so it must not fire once the tab is gone, as it could if
  // the tab closed before its first idle turn.
  firstLoad_.disconnect();
  preview_.cleanup();
}

// A tip with public_id "a" and _id "7" gives "a"; with only _id it gives "7". When both are empty
// the result is empty too, and buildTipCard then disables the tip's buttons.
std::string UgcModerationTab::tipId(const nlohmann::json& tip) {
  std::string id = ModerationCard::text(tip, "public_id");
  return id.empty() ? ModerationCard::text(tip, "_id") : id;
}

std::unique_ptr<Gtk::Widget> UgcModerationTab::build(ui::Rebuilder& self) {
  const AppLocalizations& texts = AppLocalizations::watch(self);
  // The surface moves into the new card; it must not go down with the old one.
  if (media::VideoSurface* surface = preview_.surface()) {
    if (Gtk::Container* parent = surface->get_parent()) parent->remove(*surface);
  }
  UgcProvider* tips = ui::StateScope::maybeRead<UgcProvider>(self);
  if (!tips) return std::make_unique<Gtk::Box>();
  // Registered before the early return for the spinner, so the body also hears of the change that
  // ends the loading.
  self.watch(*tips);
  const std::vector<nlohmann::json>& pending = tips->pendingVideos();
  // The spinner stands in only while there is nothing to show. A reload with three tips already
  // held keeps their cards on screen.
  if (tips->isLoading() && pending.empty()) {
    auto spinner = std::make_unique<ActivitySpinner>(32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->get_accessible()->set_name(texts.modqReloading());
    spinner->start();
    return spinner;
  }
  // The refresh and retry handlers keep the bare provider pointer, so the provider has to outlive
  // the widgets built here.
  auto pull = std::make_unique<ui::PullToRefresh>([tips] { return tips->fetchPendingVideos(); }, texts.modqReloading());
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_border_width(16);
  // Tested before the empty case, so a failure that has a message isn't shown as an empty queue.
  // The loop over the tips runs in every case: tips still held after a failed reload appear below
  // the message.
  if (tips->pendingVideosFailed() && tips->error()) {
    auto* failure = ModerationCard::label(*tips->error(), "color: #F44336;");
    failure->set_name("ugc_load_failed");
    column->pack_start(*failure, Gtk::PACK_SHRINK);
    auto* retry = ModerationCard::button(texts.consoleTryAgain(), "view-refresh-symbolic", "");
    retry->set_halign(Gtk::ALIGN_START);
    retry->signal_clicked().connect([tips] { async::detach(tips->fetchPendingVideos()); });
    column->pack_start(*retry, Gtk::PACK_SHRINK);
  } else if (pending.empty()) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(72);
    icon->set_margin_top(48);
    column->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* heading = ModerationCard::label(texts.modqEmpty(), "font-weight: bold; font-size: 18px;");
    heading->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*heading, Gtk::PACK_SHRINK);
    auto* line = ModerationCard::label(texts.modqEmptyLine(), "opacity: 0.7;");
    line->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*line, Gtk::PACK_SHRINK);
  }
  for (const nlohmann::json& tip : pending) column->pack_start(*buildTipCard(tip), Gtk::PACK_SHRINK);
  pull->scroller().add(*column);
  return pull;
}

Gtk::Widget* UgcModerationTab::buildTipCard(const nlohmann::json& tip) {
  const AppLocalizations& texts = ConsoleLanguage::of(*this);
  const std::string id = tipId(tip);
  const std::string url = ModerationCard::text(tip, "url");
  // Matched by id and not by position, so the preview stays with its tip when a reload changes the
  // order.
  const bool previewing = preview_.active() && preview_.tipId() == id;
  Gtk::Box* card = ModerationCard::frame("ugc_card_" + id);
  auto* avatar = Gtk::make_managed<Gtk::Image>();
  avatar->set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_DND);
  Gtk::Box* titles = ModerationCard::top(*card, *avatar);
  std::string title = ModerationCard::text(tip, "titulo");
  if (title.empty()) title = texts.modqNoTitle();
  titles->pack_start(*ModerationCard::label(title, "font-weight: bold;"), Gtk::PACK_SHRINK);
  // Both stay empty when the tip has no author object. Each has its own fallback: username "ana"
  // without a department reads "ana (Setor)", and no author at all reads "Colaborador (Setor)".
  std::string name;
  std::string sector;
  if (const nlohmann::json* author = ModerationCard::object(tip, "submittedBy")) {
    name = ModerationCard::text(*author, "username");
    sector = ModerationCard::text(*author, "department");
  }
  if (name.empty()) name = "Colaborador";
  if (sector.empty()) sector = "Setor";
  titles->pack_start(
      *ModerationCard::label(texts.modrBy() + name + " (" + sector + ")", "font-size: 12px; opacity: 0.7;"),
      Gtk::PACK_SHRINK);
  const std::string description = ModerationCard::text(tip, "description");
  if (!description.empty()) card->pack_start(*ModerationCard::label(description), Gtk::PACK_SHRINK);

  // An active preview may have no surface; the card then has no video, but its button still offers
  // to close the preview.
  if (previewing && preview_.surface()) {
    media::VideoSurface* surface = preview_.surface();
    // build() has already detached the surface, but two tips with the same id would both match
    // here. A widget can have only one parent, so the later card takes it from the earlier one.
    if (Gtk::Container* parent = surface->get_parent()) parent->remove(*surface);
    card->pack_start(*surface, Gtk::PACK_SHRINK);
  }

  auto* decisions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* watch = ModerationCard::button(previewing ? texts.modqClosePreview() : texts.modqWatch(),
                                       previewing ? "view-conceal-symbolic" : "view-reveal-symbolic", "");
  watch->set_relief(Gtk::RELIEF_NONE);
  watch->set_halign(Gtk::ALIGN_START);
  watch->set_name("btn_preview_" + id);
  // A tip without an id can't be addressed in a verdict or matched to the preview, so all three
  // buttons are disabled.
  watch->set_sensitive(!id.empty());
  // The id and url are captured by value: the tip belongs to the provider's list, which may have
  // changed by the time of the click.
  watch->signal_clicked().connect([this, id, url] { togglePreview(id, url); });
  auto* approveButton = ModerationCard::button(
      texts.modqApprove(), "object-select-symbolic",
      "color: " + ui::inkCss(std::string("#4CAF50")) + "; border: 1px solid #4CAF50; background-image: none;");
  approveButton->set_name("btn_approve_" + id);
  approveButton->set_sensitive(!id.empty());
  approveButton->signal_clicked().connect([this, id] { approve(id); });
  auto* rejectButton = ModerationCard::button(
      texts.modqReject(), "window-close-symbolic",
      "color: " + ui::inkCss(std::string("#F44336")) + "; border: 1px solid #F44336; background-image: none;");
  rejectButton->set_name("btn_reject_" + id);
  rejectButton->set_sensitive(!id.empty());
  rejectButton->signal_clicked().connect([this, id] { showRejectDialog(id); });
  decisions->pack_start(*rejectButton, Gtk::PACK_SHRINK);
  decisions->pack_start(*approveButton, Gtk::PACK_SHRINK);
  decisions->set_halign(Gtk::ALIGN_END);
  decisions->set_hexpand(true);
  // The preview and the verdicts share a line where they fit; on a phone the
  // verdicts wrap below.
  auto* actions = makeWrappingRow(*watch, *decisions, 8);
  card->pack_start(*actions, Gtk::PACK_SHRINK);
  return card;
}

// With "a" playing, a click on "a" closes the preview and a click on "b" starts "b". The rebuild
// is asked for by hand because the body watches the provider, not the preview slot.
void UgcModerationTab::togglePreview(std::string tipId, std::string url) {
  if (preview_.active() && preview_.tipId() == tipId) {
    preview_.cleanup();
  } else {
    preview_.start(std::move(tipId), std::move(url));
  }
  body_.markNeedsBuild();
}

void UgcModerationTab::approve(std::string tipId) {
  if (tipId.empty()) return;
  auto* tips = ui::StateScope::maybeRead<UgcProvider>(*this);
  if (!tips) return;
  // No reason goes with an approval. The weak token lets the coroutine find out whether this tab
  // still exists when the answer comes.
  async::detach(moderate(this, lifetime_.weak(), tips, "approved", std::move(tipId), std::nullopt));
}

void UgcModerationTab::showRejectDialog(std::string tipId) {
  if (tipId.empty()) return;
  // Shared, not borrowed as in approve(): the dialog can stay open longer than the tab, and the
  // coroutine must still have a provider to send the rejection to.
  std::shared_ptr<UgcProvider> tips = ui::StateScope::maybeShare<UgcProvider>(*this);
  if (!tips) return;
  // The lambda captures nothing on purpose. Parameters are kept in the coroutine's own frame,
  // whereas captures would live in run, which is destroyed when this method returns.
  auto run = [](UgcModerationTab* self, async::LifetimeToken::Weak alive, std::shared_ptr<UgcProvider> tips,
                std::string id) -> async::Task<void> {
    async::Task<std::optional<std::string>> asking = TipRejectDialog::ask(*self);
    std::optional<std::string> reason = co_await asking;
    // No value means that the dialog ended without a confirmation, so nothing is sent.
    if (!reason) co_return;
    std::optional<std::string> trimmed = text::trimBlanks(*reason);
    if (alive.alive()) {
      // Awaited, not detached, because moderate() takes a bare provider pointer and the shared one
      // in this frame has to last until it finishes.
      async::Task<void> moderating = moderate(self, alive, tips.get(), "rejected", std::move(id), std::move(trimmed));
      co_await moderating;
      co_return;
    }
    // The queue went while the dialog was open: the confirmed rejection is
    // still sent, with nothing to show it on.
    async::Task<bool> moderating = tips->moderateVideo("rejected", std::move(id), std::move(trimmed));
    co_await moderating;
  };
  async::detach(run(this, lifetime_.weak(), tips, std::move(tipId)));
}

// The tab must be alive when this starts, since the messenger and the texts are read through self
// before the first wait.
async::Task<void> UgcModerationTab::moderate(UgcModerationTab* self, async::LifetimeToken::Weak alive,
                                             UgcProvider* tips, std::string status, std::string id,
                                             std::optional<std::string> reason) {
  ui::Messenger* messenger = ui::Messenger::of(*self);
  const AppLocalizations* texts = &ConsoleLanguage::of(*self);
  // Worked out now, because status is moved into the call on the next line.
  const bool approving = status == "approved";
  async::Task<bool> moderating = tips->moderateVideo(std::move(status), std::move(id), std::move(reason));
  const bool ok = co_await moderating;
  // Past this point self and tips are used again, so a tab that has gone ends the coroutine here.
  // The verdict has already been handled by the provider.
  if (!alive.alive()) co_return;
  if (ok) {
    showTipSnack(messenger, approving ? texts->modqApproved() : texts->modqRejected(),
                 approving ? kTipGreen : kTipOrange);
    // Closes the open preview whichever tip it shows, and the rebuild then renews the cards. After
    // a failure the preview is left running, so the moderator can decide again.
    self->preview_.cleanup();
    self->body_.markNeedsBuild();
  } else {
    // The provider's own error text comes first; the general text for the attempted verdict is
    // used only when there is none.
    showTipSnack(messenger, tips->error().value_or(approving ? texts->modqApproveFailed() : texts->modqRejectFailed()),
                 kTipRed);
  }
}

}  // namespace quorlen::app
