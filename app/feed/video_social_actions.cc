/*
 * Carries out the social actions of one video page: likes, follows, comments, reports, gifts and
 * the product offer. User actions check their conditions, then start a coroutine that calls the
 * interaction service or opens a sheet; replies update the counters and flags held here and emit
 * changed_. Requests that must reach the backend are detached and carry a lifetime token, while
 * sheets and the follow check run in tasks_ and are cancelled with this object. Each request also
 * carries the session number it began under, so an answer for a previous user is ignored.
 */
#include "app/feed/video_social_actions.h"

#include <exception>
#include <utility>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/commerce/gift_sheet.h"
#include "app/commerce/product_sheet.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/comment_sheet.h"
#include "app/feed/interaction_service.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/report_sheet.h"
#include "platform/log/log.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

std::shared_ptr<services::InteractionService> interactions() { return sl().get<services::InteractionService>(); }

// A member of a reply object, when it has the expected type.
std::optional<bool> flagOf(const json& reply, const char* name) {
  // An absent member and one of the wrong type look the same to the caller: none.
  auto it = reply.find(name);
  if (it == reply.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::int64_t> countOf(const json& reply, const char* name) {
  auto it = reply.find(name);
  // Only whole JSON numbers count: 12 is accepted, while 12.5 and the text "12" give none.
  if (it == reply.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// A product record's member as text (ids may come as numbers).
std::optional<std::string> productText(const std::optional<json>& product, const char* name) {
  if (!product || !product->is_object()) return std::nullopt;
  auto it = product->find(name);
  if (it == product->end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // A numeric id is written out as its JSON text, so 42 becomes "42" and reads the same as an id
  // sent as a string.
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

std::unique_ptr<Gtk::Widget> offlineNotice(ui::DialogHandle<bool> handle) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  auto* title = Gtk::make_managed<Gtk::Label>("Recurso Indisponível");
  title->get_style_context()->add_class("title");
  auto* text = Gtk::make_managed<Gtk::Label>("Este recurso requer conexão de dados ativa para acessar o catálogo.");
  text->set_line_wrap(true);
  text->set_max_width_chars(40);
  auto* ok = Gtk::make_managed<Gtk::Button>("Entendi");
  ok->set_halign(Gtk::ALIGN_END);
  // The button holds its own copy of the handle, which is all it needs to close the notice.
  ok->signal_clicked().connect([handle] { handle.close(true); });
  box->pack_start(*title, Gtk::PACK_SHRINK);
  box->pack_start(*text, Gtk::PACK_SHRINK);
  box->pack_start(*ok, Gtk::PACK_SHRINK);
  box->get_accessible()->set_name("Recurso Indisponível");
  return box;
}

}  // namespace

// The counters are read from video_, since the parameter has already been moved from; video_ must
// therefore be declared before them in the class. They are kept apart from video_ because replies
// change them between two updates from the feed.
VideoSocialActions::VideoSocialActions(Gtk::Widget& page, VideoModel video, Callbacks callbacks)
    : page_(page),
      video_(std::move(video)),
      callbacks_(std::move(callbacks)),
      likes_(video_.likes()),
      isLiked_(video_.isLiked()),
      commentsCount_(video_.commentsCount()) {
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  // The follow state and the replies in flight belong to the user who asked.
  sessionListener_ = ui::ListenerHandle(auth->sessionChanges().addListener([this] {
    // Every request still in flight carries the old number, so raising it makes stillCurrent()
    // reject all their replies at once.
    ++session_;
    // changed_ is emitted only when the displayed state really changes.
    if (isFollowing_) {
      isFollowing_ = false;
      changed_.emit();
    }
  }));
  checkFollowStatus();
}

VideoSocialActions::~VideoSocialActions() {
  // The sheet coroutines go first; otherwise dismissing the sheets below could resume them while
  // this object is being destroyed.
  tasks_.cancelAll();
  // The sheet outlives this until the overlay buries it.
  if (commentSheet_) commentSheet_->detach();
  for (auto* handle : {&commentHandle_, &reportHandle_, &giftHandle_, &productHandle_}) {
    // A handle is empty until its builder has run and stays set after its sheet has closed, so
    // both conditions are tested.
    if (*handle && (*handle)->isOpen()) (*handle)->dismiss();
  }
}

void VideoSocialActions::update(VideoModel video) {
  bool changed = false;
  // Compares with the feed's previous copy, not with the counter on show, so a stale copy does not
  // undo a reply. If the feed said 10 and a like made it 11, another update with 10 leaves 11,
  // while one with 12 sets 12.
  if (video.likes() != video_.likes()) {
    likes_ = video.likes();
    changed = true;
  }
  if (video.isLiked() != video_.isLiked()) {
    isLiked_ = video.isLiked();
    changed = true;
  }
  if (video.commentsCount() != video_.commentsCount()) {
    commentsCount_ = video.commentsCount();
    changed = true;
  }
  // Replaced only after the comparisons, which need the previous copy.
  video_ = std::move(video);
  if (changed) changed_.emit();
}

bool VideoSocialActions::isModerator(const std::string& role) { return role == "manager" || role == "admin"; }

std::optional<std::string> VideoSocialActions::signedInUserId() {
  const auto& user = sl().get<services::AuthService>()->currentUser();
  if (!user) return std::nullopt;
  return user->id();
}

std::optional<std::string> VideoSocialActions::signedInRole() {
  const auto& user = sl().get<services::AuthService>()->currentUser();
  if (!user) return std::nullopt;
  return user->role();
}

bool VideoSocialActions::pageShown() const { return ui::WidgetLifetime::pageShown(page_); }

// Reads members of this object, so a detached coroutine has to test its lifetime token before
// calling it.
bool VideoSocialActions::stillCurrent(std::uint64_t session) const { return session == session_ && pageShown(); }

bool VideoSocialActions::signedIn() const { return sl().get<services::AuthService>()->currentUser().has_value(); }

void VideoSocialActions::say(const std::string& text) const { ui::SnackBar::show(page_, text); }

// ---- Like -------------------------------------------------------------------

void VideoSocialActions::darLike() {
  // Signed-out users get a message and no request is sent.
  if (!signedIn()) {
    say("Faça login para interagir! ❤️");
    return;
  }
  // Not the page's task: a like given is sent even if the page goes first.
  async::detach(runLike(session_, lifetime_.weak()));
}

async::Task<void> VideoSocialActions::runLike(std::uint64_t session, async::LifetimeToken::Weak alive) {
  try {
    std::shared_ptr<services::InteractionService> service = interactions();
    std::optional<json> reply = co_await service->likeVideo(video_.id());
    // The order of the tests matters: alive comes before stillCurrent(), which reads session_ and
    // page_ and may be called only while this object exists.
    if (!reply || !reply->is_object() || !alive.alive() || !stillCurrent(session)) co_return;
    std::optional<std::int64_t> likes = countOf(*reply, "likes");
    std::optional<bool> liked = flagOf(*reply, "isLiked");
    // Both values are required, so the count and the flag change together or not at all.
    if (!likes || !liked) {
      log::error("Erro ao dar like: resposta sem \"likes\" ou \"isLiked\"");
      co_return;
    }
    // The pulse goes out when the reply says the video is now liked, not when a like was taken
    // back. It is emitted before likes_ and isLiked_ are set, so its listeners still see the old
    // values.
    if (*liked) likePulse_.emit();
    likes_ = *likes;
    isLiked_ = *liked;
    changed_.emit();
    if (callbacks_.onLikeChanged) callbacks_.onLikeChanged(isLiked_, likes_);
  } catch (const std::exception& e) {
    log::error(std::string("Erro ao dar like: ") + e.what());
  }
}

// ---- Follow -----------------------------------------------------------------

void VideoSocialActions::checkFollowStatus() {
  const auto& creator = video_.creatorId();
  std::optional<std::string> me = signedInUserId();
  // There is nothing to ask without a creator, without a signed-in user or for the user's own
  // video; isFollowing_ then keeps its value.
  if (!creator || creator->empty() || !me || *creator == *me) return;
  // Only reads a state, so it may be cancelled with the page; being in tasks_, it needs no
  // lifetime token.
  tasks_.spawn(runFollowCheck(*creator, session_));
}

async::Task<void> VideoSocialActions::runFollowCheck(std::string creatorId, std::uint64_t session) {
  try {
    std::shared_ptr<services::InteractionService> service = interactions();
    std::optional<json> reply = co_await service->checkFollowStatus(std::move(creatorId));
    if (!reply || !reply->is_object() || !stillCurrent(session)) co_return;
    // A reply without a usable "following" leaves the shown state as it was.
    if (std::optional<bool> following = flagOf(*reply, "following")) {
      isFollowing_ = *following;
      changed_.emit();
    }
  } catch (const std::exception& e) {
    log::error(std::string("Erro ao verificar follow status: ") + e.what());
  }
}

void VideoSocialActions::toggleFollow() {
  const auto& creator = video_.creatorId();
  // Without a creator the tap does nothing, not even the sign-in message.
  if (!creator || creator->empty()) return;
  if (!signedIn()) {
    say("Faça login para seguir!");
    return;
  }
  // Not the page's task: the toggle is sent even if the page goes first.
  async::detach(runFollowToggle(*creator, session_, lifetime_.weak()));
}

async::Task<void> VideoSocialActions::runFollowToggle(std::string creatorId, std::uint64_t session,
                                                      async::LifetimeToken::Weak alive) {
  try {
    std::shared_ptr<services::InteractionService> service = interactions();
    std::optional<json> reply = co_await service->toggleFollow(std::move(creatorId));
    if (!reply || !reply->is_object() || !alive.alive() || !stillCurrent(session)) co_return;
    if (std::optional<bool> following = flagOf(*reply, "following")) {
      // The new state comes from the reply instead of flipping isFollowing_, so a local value that
      // was out of step is corrected.
      isFollowing_ = *following;
      changed_.emit();
    }
  } catch (const std::exception& e) {
    log::error(std::string("Erro ao seguir/deseguir: ") + e.what());
  }
}

// ---- Comments ---------------------------------------------------------------

void VideoSocialActions::sendComment() {
  if (!signedIn()) {
    say("Faça login para comentar!");
    return;
  }
  // The trimmed copy is what gets posted, and a comment of blanks alone is not sent. commentText_
  // itself stays until the backend accepts the comment.
  std::string text = text::trimBlanks(commentText_);
  if (text.empty()) return;
  // Not the page's task: a comment sent is posted even if the page goes first.
  async::detach(runSendComment(std::move(text), session_, lifetime_.weak()));
}

async::Task<void> VideoSocialActions::runSendComment(std::string text, std::uint64_t session,
                                                     async::LifetimeToken::Weak alive) {
  try {
    log::info("📤 Sending comment: " + text);
    std::shared_ptr<services::InteractionService> service = interactions();
    std::optional<services::InteractionService::Answer> answer = co_await service->postComment(video_.id(), text);
    // Covers the failure messages too: say() needs the page, so nothing is reported once it has
    // gone or the user has changed.
    if (!alive.alive() || !stillCurrent(session)) co_return;
    // Only 201 (Created) counts as posted; another success code would end in the error branch
    // below.
    if (answer && answer->statusCode == 201) {
      // Raised locally by one without asking for the new total; a later update() replaces it once
      // the feed's own count changes.
      ++commentsCount_;
      changed_.emit();
      if (callbacks_.onCommentAdded) callbacks_.onCommentAdded();
      // Cleared only on success, so a refused comment can be sent again, and before
      // commentAccepted_, so listeners find the text already empty.
      commentText_.clear();
      commentAccepted_.emit();
      log::info("✅ Comment added successfully");
    } else if (answer && answer->statusCode == 403) {
      // A 403 is the one refusal told to the user; other failures are only logged.
      say("Comentários desativados pelo Manager.");
    } else {
      log::error("❌ Failed to add comment: " + (answer ? answer->body : std::string()));
    }
  } catch (const std::exception& e) {
    log::error(std::string("❌ Error posting comment: ") + e.what());
  }
}

void VideoSocialActions::showCommentDialog() {
  // With comments switched off for the video, the tap has no effect.
  if (!video_.allowComments()) return;
  // One sheet at a time: a second tap while it is open changes nothing.
  if (commentHandle_ && commentHandle_->isOpen()) return;
  tasks_.spawn(runCommentSheet());
}

async::Task<void> VideoSocialActions::runCommentSheet() {
  ui::DialogBuilder<bool> builder = [this](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    commentHandle_ = handle;
    auto sheet = std::make_unique<CommentSheet>(*this);
    // A plain pointer for the destructor's detach(); the sheet itself is owned by whoever receives
    // the return value.
    commentSheet_ = sheet.get();
    return sheet;
  };
  ui::SheetExtent extent{kCommentSheetInitial, kCommentSheetMin, kCommentSheetMax};
  std::string handleName = "Ajustar altura dos comentários";
  async::Task<std::optional<bool>> sheet =
      ui::showDraggableBottomSheet<bool>(page_, std::move(builder), extent, std::move(handleName));
  co_await sheet;
  // The sheet has been answered or dismissed by now, so the pointer is dropped before the
  // destructor could use it.
  commentSheet_ = nullptr;
}

// ---- Report, gifts, product ---------------------------------------------------

void VideoSocialActions::showReportDialog() {
  // Like the comment sheet, at most one report sheet is open at a time.
  if (reportHandle_ && reportHandle_->isOpen()) return;
  tasks_.spawn(runReportSheet());
}

async::Task<void> VideoSocialActions::runReportSheet() {
  ui::DialogBuilder<bool> builder = [this](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    // Copied before the next line moves the handle into the sheet; the copy serves the guard above
    // and the destructor.
    reportHandle_ = handle;
    auto sheet = std::make_unique<ReportSheet>(video_.id(), std::move(handle));
    reportSheet_ = sheet.get();
    return sheet;
  };
  ui::ModalOptions options;
  options.transparentBackground = true;
  async::Task<std::optional<bool>> sheet = ui::showBottomSheet<bool>(page_, std::move(builder), options);
  std::optional<bool> sent = co_await sheet;
  reportSheet_ = nullptr;
  // A dismissed sheet gives no value and counts as not sent. The page may have left the screen in
  // the meantime, so it is checked before the message is shown on it.
  if (sent.value_or(false) && pageShown()) say("Denúncia enviada com sucesso. Obrigado!");
}

void VideoSocialActions::showGiftSheet() {
  if (giftHandle_ && giftHandle_->isOpen()) return;
  tasks_.spawn(runGiftSheet());
}

async::Task<void> VideoSocialActions::runGiftSheet() {
  ui::DialogBuilder<bool> builder = [this](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    giftHandle_ = handle;
    return std::make_unique<GiftSheet>(video_.id(), std::move(handle));
  };
  // The sheet tints the video itself: no card of the theme behind it.
  ui::ModalOptions options;
  options.transparentBackground = true;
  async::Task<std::optional<bool>> sheet = ui::showBottomSheet<bool>(page_, std::move(builder), options);
  // The answer is not used; waiting keeps this coroutine in tasks_ until the sheet closes.
  co_await sheet;
}

void VideoSocialActions::openProductOffer() {
  if (productHandle_ && productHandle_->isOpen()) return;
  OfflineVideoProvider* offline = nullptr;
  try {
    offline = ui::StateScope::maybeRead<OfflineVideoProvider>(page_);
  } catch (const std::exception&) {
    // A failed lookup is treated like an absent provider, and an absent provider counts as online.
    offline = nullptr;
  }
  // Connectivity is read once, at the tap; a change while the sheet or notice is open does not
  // swap one for the other.
  const bool isOffline = offline && offline->connectivity() == services::ConnectivityResult::None;
  tasks_.spawn(runProductOffer(isOffline));
}

async::Task<void> VideoSocialActions::runProductOffer(bool offline) {
  if (offline) {
    ui::DialogBuilder<bool> notice = [this](ui::DialogHandle<bool> handle) {
      // The notice and the product sheet share productHandle_, so the guard in openProductOffer
      // and the dismissal in the destructor cover whichever is open.
      productHandle_ = handle;
      return offlineNotice(std::move(handle));
    };
    async::Task<std::optional<bool>> dialog = ui::showDialog<bool>(page_, std::move(notice));
    co_await dialog;
    co_return;
  }
  // Without a usable product name the video's title stands in, while a missing id stays none. A
  // product {"id": 7} therefore opens the sheet with the video's title and the id "7".
  std::string name = productText(video_.dynamicProduct(), "name").value_or(video_.title());
  std::optional<std::string> id = productText(video_.dynamicProduct(), "id");
  ui::DialogBuilder<bool> builder = [this, name, id](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    productHandle_ = handle;
    return std::make_unique<ProductSheet>(name, id, std::move(handle));
  };
  // The sheet tints the video itself: no card of the theme behind it.
  ui::ModalOptions options;
  options.transparentBackground = true;
  async::Task<std::optional<bool>> sheet = ui::showBottomSheet<bool>(page_, std::move(builder), options);
  co_await sheet;
}

}  // namespace quorlen::app
