/*
 * Shows a row of priced gifts with the learner's balance and sends the tapped one for the given
 * video. A tile calls sendGift, which refuses locally or spawns runSend; that puts up a progress
 * dialog, awaits the backend, and then either closes the sheet with a snack bar or shows the
 * failure text. Messages go through setMessage, which also decides from the text whether a tap may
 * lead to runTopUp. The progress slot doubles as the "request running" flag, so it has to be
 * completed when the request ends.
 */
#include "app/commerce/gift_sheet.h"

#include <any>
#include <chrono>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/grid.h>

#include "app/commerce/recharge_dialog.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

// Gives null when no session service is registered, so the sheet can still be built without one;
// the balance then reads 0 and sending asks for a login.
std::shared_ptr<services::AuthService> giftSession() {
  return sl().isRegistered<services::AuthService>() ? sl().get<services::AuthService>() : nullptr;
}

// Matches the text itself, case-sensitively and at any position: "Saldo insuficiente 🪙" leads to
// the top-up, "Faca login!" does not. Rewording or translating a balance message without that word
// would make it untappable.
bool giftMessageLeadsToTopUp(const std::string& text) { return text.find("Saldo") != std::string::npos; }

}  // namespace

// Built on the first call and shared afterwards. Positions matter: the constructor gives a tile
// the index of its row here, and sendGift looks the gift up by that same index.
const std::vector<GiftSheet::Gift>& GiftSheet::gifts() {
  static const std::vector<Gift> table = {{"ice_cream", "🍦", "Sorvete", 5},
                                          {"rose", "🌹", "Rosa", 10},
                                          {"diamond", "💎", "Diamante", 50},
                                          {"rocket", "🚀", "Foguete", 100}};
  return table;
}

GiftSheet::GiftSheet(std::string videoId, std::optional<ui::DialogHandle<bool>> handle, async::Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), videoId_(std::move(videoId)), handle_(std::move(handle)), clock_(clock) {
  get_style_context()->add_class("gift-sheet");
  // Dark in either scheme: its texts and tiles take the light ink.
  get_style_context()->add_class("on-dark");
  // Padding, not a border width, which lies outside the painted card.
  ui::addWidgetCss(*this,
                   "* { background-color: #1E1E1E; color: white; border-top-left-radius: 24px;"
                   " border-top-right-radius: 24px; padding: 20px; }");
  get_accessible()->set_name("Enviar Presente");

  title_.set_text("Enviar Presente");
  title_.set_xalign(0);
  ui::addWidgetCss(title_, "* { font-weight: bold; font-size: 18px; }");
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  message_.set_line_wrap(true);
  ui::addWidgetCss(message_, "* { color: " + ui::colors::redAccent.css() + "; font-weight: bold; font-size: 11px; }");
  // A GTK label has no input window of its own, so the event box around it receives the presses.
  messageBox_.add(message_);
  messageBox_.add_events(Gdk::BUTTON_PRESS_MASK);
  messageBox_.signal_button_press_event().connect([this](GdkEventButton* event) {
    // A double click also delivers a separate GDK_2BUTTON_PRESS event; testing the type keeps that
    // one from counting as a further tap.
    if (event->type == GDK_BUTTON_PRESS && event->button == 1) tapMessage();
    return true;
  });
  header_.pack_start(messageBox_, Gtk::PACK_SHRINK);
  ui::addWidgetCss(balance_, "* { background-color: rgba(255,193,7,0.15); color: " + ui::colors::amber.css() +
                                 "; font-weight: bold; border-radius: 12px; padding: 4px 10px; }");
  header_.pack_start(balance_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_spacing(16);
  grid->set_row_spacing(16);
  grid->set_column_homogeneous(true);
  const auto& table = gifts();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // tiles_ owns the buttons so that tile() can reach them by index, while the managed face, icon
    // and price belong to their button.
    auto tile = std::make_unique<Gtk::Button>();
    tile->get_style_context()->add_class("dark-tile");
    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* icon = Gtk::make_managed<Gtk::Label>(table[i].icon);
    ui::addWidgetCss(*icon, "* { font-size: 32px; }");
    auto* price = Gtk::make_managed<Gtk::Label>(std::to_string(table[i].price));
    ui::addWidgetCss(*price, "* { font-weight: bold; color: " + ui::colors::amber.css() + "; }");
    face->pack_start(*icon, Gtk::PACK_SHRINK);
    face->pack_start(*price, Gtk::PACK_SHRINK);
    tile->add(*face);
    tile->set_size_request(64, 80);
    tile->get_accessible()->set_name(std::string(table[i].name) + ", " + std::to_string(table[i].price) + " moedas");
    // Captures the index by value, since the loop variable is gone by the time of a click.
    tile->signal_clicked().connect([this, i] { sendGift(i); });
    grid->attach(*tile, static_cast<int>(i), 0);
    tiles_.push_back(std::move(tile));
  }
  pack_start(*grid, Gtk::PACK_SHRINK);
  auto* line = Gtk::make_managed<Gtk::Label>("Incentive o criador com um presente especial!");
  line->get_style_context()->add_class("dim-label");
  pack_start(*line, Gtk::PACK_SHRINK);

  setMessage("");
  refreshBalance();
  show_all_children();
}

GiftSheet::~GiftSheet() {
  // The progress dialog belongs to the sheet: it goes with it.
  if (progress_ && !progress_->done()) progress_->complete(std::any());
}

bool GiftSheet::messageUnderlined() const { return giftMessageLeadsToTopUp(messageText_); }

// Asks the drawn label and not messageText_. Looking at the iterator's first range is enough,
// because the underline set by setMessage has no bounds and so spans the whole text.
bool GiftSheet::labelUnderlined() const {
  PangoAttrList* list = gtk_label_get_attributes(const_cast<GtkLabel*>(message_.gobj()));
  if (!list) return false;
  PangoAttrIterator* it = pango_attr_list_get_iterator(list);
  const bool found = pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE) != nullptr;
  pango_attr_iterator_destroy(it);
  return found;
}

// Keeps text, underline, visibility and accessible name in step, so messages should not be written
// to the label directly. The text is stored first because messageUnderlined() reads it.
void GiftSheet::setMessage(std::string text) {
  messageText_ = std::move(text);
  ui::PlainText::set(message_, messageText_);
  Pango::AttrList attributes;
  if (messageUnderlined()) {
    Pango::Attribute underline = Pango::Attribute::create_attr_underline(Pango::UNDERLINE_SINGLE);
    attributes.insert(underline);
  }
  // Applied even when the list is empty: that is what removes the underline of an earlier message.
  message_.set_attributes(attributes);
  messageBox_.set_visible(!messageText_.empty());
  message_.set_visible(!messageText_.empty());
  messageBox_.get_accessible()->set_name(messageText_);
}

void GiftSheet::refreshBalance() {
  auto auth = giftSession();
  const std::int64_t coins = auth && auth->currentUser() ? auth->currentUser()->coins() : 0;
  ui::PlainText::set(balance_, "🪙 " + std::to_string(coins));
  balance_.get_accessible()->set_name(std::to_string(coins) + " moedas");
}

void GiftSheet::sendGift(std::size_t index) {
  // Ignores an index outside the table and a second tap while the progress dialog is up, so one
  // request is not doubled by another.
  if (index >= gifts().size() || sending()) return;
  const Gift gift = gifts()[index];
  setMessage("");
  auto auth = giftSession();
  if (!auth || !auth->currentUser()) {
    setMessage("Faca login!");
    return;
  }
  // A balance equal to the price is enough: with 50 coins the Diamante at 50 goes through, with 49
  // it is refused here.
  if (auth->currentUser()->coins() < gift.price) {
    setMessage("Saldo insuficiente 🪙");
    // Each refusal clears whatever is shown when its own time is up.
    clearings_.push_back(async::Timer::once(clock_, std::chrono::seconds(3), [this] { setMessage(""); }));
    return;
  }
  tasks_.spawn(runSend(gift));
}

// Takes the gift by value so that the copy lives in the coroutine's frame across the await. Its
// pointers lead to string literals, which stay valid.
async::Task<void> GiftSheet::runSend(Gift gift) {
  auto auth = giftSession();
  if (ui::OverlayHost* host = ui::OverlayHost::of(*this)) {
    ui::ModalOptions options;
    // The dialog cannot be dismissed by pressing outside it, so it stays up until the request ends
    // or the sheet is destroyed.
    options.barrierDismissible = false;
    progress_ = host->present(
        [](std::shared_ptr<ui::ResultSlot>) -> std::unique_ptr<Gtk::Widget> {
          auto spinner = std::make_unique<ActivitySpinner>(40);
          spinner->get_accessible()->set_name("Enviando presente");
          spinner->start();
          return spinner;
        },
        options);
  }
  async::Task<std::optional<std::string>> sending = auth->sendGift(videoId_, gift.id);
  // The result is inverted from what one might expect: an empty optional means the gift was sent,
  // a text is the reason it was not.
  std::optional<std::string> failure = co_await sending;
  if (progress_ && !progress_->done()) progress_->complete(std::any());
  // Resetting the slot makes sending() false again, which lets the tiles work after a failure.
  progress_.reset();
  if (!failure) {
    // Looked up before the handle closes, while the sheet is still in its window; the code after
    // the close uses the local pointer and the gift, no members.
    ui::Messenger* messenger = ui::Messenger::of(*this);
    if (handle_) handle_->close(true);
    if (messenger) {
      ui::SnackBar bar;
      bar.text = std::string("Você enviou um ") + gift.name + "! 🎊";
      bar.background = ui::colors::green;
      messenger->showSnackBar(std::move(bar));
    }
    co_return;
  }
  // The backend's text goes through the same word test, so a refusal containing "Saldo" becomes
  // tappable. No clearing timer is started for it, unlike the local refusal. The balance is read
  // again in case the session's user has changed meanwhile.
  setMessage(*failure);
  refreshBalance();
}

void GiftSheet::tapMessage() {
  // The press handler is connected for any message, so the test here is what keeps other texts
  // inert.
  if (!giftMessageLeadsToTopUp(messageText_)) return;
  tasks_.spawn(runTopUp());
}

async::Task<void> GiftSheet::runTopUp() {
  ui::DialogBuilder<bool> build = [](ui::DialogHandle<bool> handle) {
    return std::make_unique<RechargeDialog>(std::move(handle));
  };
  async::Task<std::optional<bool>> dialog = ui::showDialog<bool>(*this, std::move(build));
  std::optional<bool> done = co_await dialog;
  // A dialog closed without a result gives nullopt and counts like false: the message stays, so it
  // can be tapped again.
  if (!done || !*done) co_return;
  setMessage("");
  refreshBalance();
}

}  // namespace quorlen::app
