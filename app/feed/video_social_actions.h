#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/widget.h>
#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include "app/core/models/video_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

class CommentSheet;
class ReportSheet;

// The social side of one video page: the like count and flag, the comment
// count, whether the signed-in user follows the creator, the unsent comment
// text, and the operations behind the page's like, follow, comment, report,
// gift and shop controls. The page hosts it for as long as it lives.
//
// Counters and flags change only from the backend's replies. A reply acts
// only while the page is still on its navigator's stack and the session that
// asked is still the current one; otherwise it is dropped without a word.
// Sheets opened from here close when this goes.
class VideoSocialActions : public sigc::trackable {
 public:
  struct Callbacks {
    std::function<void(bool isLiked, std::int64_t likes)> onLikeChanged;
    std::function<void()> onCommentAdded;
  };

  static constexpr double kCommentSheetInitial = 0.6;
  static constexpr double kCommentSheetMin = 0.3;
  static constexpr double kCommentSheetMax = 0.9;

  // Starts the follow check of the video's creator (when there is one to
  // follow). `page` must outlive this.
  VideoSocialActions(Gtk::Widget& page, VideoModel video, Callbacks callbacks = {});
  ~VideoSocialActions();
  VideoSocialActions(const VideoSocialActions&) = delete;
  VideoSocialActions& operator=(const VideoSocialActions&) = delete;

  // The page's new copy of the video: each counter that differs from the
  // previous copy's is taken over.
  void update(VideoModel video);

  const VideoModel& video() const { return video_; }
  std::int64_t likes() const { return likes_; }
  bool isLiked() const { return isLiked_; }
  std::int64_t commentsCount() const { return commentsCount_; }
  bool isFollowing() const { return isFollowing_; }
  // Kept while the page lives, so an unsent text survives the sheet.
  const std::string& commentText() const { return commentText_; }
  void setCommentText(std::string text) { commentText_ = std::move(text); }

  // Whether the signed-in user's role moderates comments.
  static bool isModerator(const std::string& role);
  // The signed-in user's id, or none.
  static std::optional<std::string> signedInUserId();
  static std::optional<std::string> signedInRole();

  // Any counter or flag changed.
  sigc::signal<void()>& signalChanged() { return changed_; }
  // A like reply said "liked": the heart's pulse runs from its start.
  sigc::signal<void()>& signalLikePulse() { return likePulse_; }
  // A comment was accepted: an open sheet reloads its list.
  sigc::signal<void()>& signalCommentAccepted() { return commentAccepted_; }

  void darLike();
  void checkFollowStatus();
  void toggleFollow();
  // Posts the comment text (trimmed); nothing for a blank one.
  void sendComment();
  // Only when the video allows comments.
  void showCommentDialog();
  void showReportDialog();
  void showGiftSheet();
  // The product sheet, or a notice when the device is offline.
  void openProductOffer();

  // The open sheets (tests and the page's own layout).
  CommentSheet* commentSheet() const { return commentSheet_; }
  ReportSheet* reportSheet() const { return reportSheet_; }

 private:
  bool pageShown() const;
  bool stillCurrent(std::uint64_t session) const;
  bool signedIn() const;
  void say(const std::string& text) const;
  async::Task<void> runLike(std::uint64_t session, async::LifetimeToken::Weak alive);
  async::Task<void> runFollowCheck(std::string creatorId, std::uint64_t session);
  async::Task<void> runFollowToggle(std::string creatorId, std::uint64_t session, async::LifetimeToken::Weak alive);
  async::Task<void> runSendComment(std::string text, std::uint64_t session, async::LifetimeToken::Weak alive);
  async::Task<void> runCommentSheet();
  async::Task<void> runReportSheet();
  async::Task<void> runGiftSheet();
  async::Task<void> runProductOffer(bool offline);

  Gtk::Widget& page_;
  VideoModel video_;
  Callbacks callbacks_;
  std::int64_t likes_;
  bool isLiked_;
  std::int64_t commentsCount_;
  bool isFollowing_ = false;
  std::string commentText_;
  std::uint64_t session_ = 0;
  ui::ListenerHandle sessionListener_;

  sigc::signal<void()> changed_;
  sigc::signal<void()> likePulse_;
  sigc::signal<void()> commentAccepted_;

  CommentSheet* commentSheet_ = nullptr;
  ReportSheet* reportSheet_ = nullptr;
  // Every modal opened from here, closed with the page.
  std::optional<ui::DialogHandle<bool>> commentHandle_;
  std::optional<ui::DialogHandle<bool>> reportHandle_;
  std::optional<ui::DialogHandle<bool>> giftHandle_;
  std::optional<ui::DialogHandle<bool>> productHandle_;
  // Last: its parked tasks go before the members they use.
  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
