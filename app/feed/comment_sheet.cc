/*
 * Shows the comments of one video and lets the user write a new one. reload() numbers each load
 * and starts load(), which waits for the service, drops an outdated answer and hands a good list
 * to showList(), where makeRow() builds the rows. Typed text takes another path: each edit goes to
 * VideoSocialActions, which also does the sending, and its accepted signal clears the field and
 * reloads the list. The page's object is reached through a pointer that detach() clears, so the
 * handlers test it first.
 */
#include "app/feed/comment_sheet.h"

#include <exception>
#include <utility>

#include <glibmm/ustring.h>
#include <gtkmm/image.h>
#include <pangomm/attrlist.h>
#include <sigc++/adaptors/track_obj.h>

#include "app/core/controls/app_network_image.h"
#include "app/core/locator/service_locator.h"
#include "app/feed/interaction_service.h"
#include "app/feed/video_social_actions.h"
#include "platform/log/log.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_disposal.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

constexpr unsigned kListFadeMs = 500;

// Gives nothing for a missing key, a null or a number, so a comment with odd fields still becomes
// a row instead of raising a JSON type error.
std::optional<std::string> commentText(const json& comment, const char* name) {
  auto it = comment.find(name);
  if (it == comment.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The first character of the name in upper case, "?" without a name.
std::string avatarInitial(const std::optional<std::string>& username) {
  // Glib::ustring counts characters, not bytes, so "élida" gives a whole "É".
  Glib::ustring name = ui::PlainText::sanitize(username.value_or(""));
  if (name.empty()) return "?";
  return name.substr(0, 1).uppercase();
}

// The weight is an attribute without a range, so it covers the whole text, and the text is not
// parsed as markup.
void boldComment(Gtk::Label& label) {
  Pango::AttrList attributes;
  Pango::Attribute bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(bold);
  label.set_attributes(attributes);
}

}  // namespace

CommentSheet::CommentSheet(VideoSocialActions& actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      actions_(&actions),
      videoId_(actions.video().id()),
      title_("Comentários"),
      empty_("Seja o primeiro a comentar!"),
      failed_("Não foi possível carregar os comentários. Tente novamente mais tarde."),
      chipsRow_(Gtk::ORIENTATION_HORIZONTAL, 6),
      inputRow_(Gtk::ORIENTATION_HORIZONTAL, 6),
      inputLabel_("Comentário") {
  get_style_context()->add_class("comment-sheet");
  // The sheet's card draws no padding of its own: the texts, the chips and
  // the field keep off its edges here.
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  boldComment(title_);
  pack_start(title_, Gtk::PACK_SHRINK);

  failed_.set_line_wrap(true);
  states_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  states_.set_transition_duration(kListFadeMs);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  // These child names are the keys that set_visible_child() takes and shownState() returns; rename
  // them in all of these places together.
  states_.add(spinner_, "loading");
  states_.add(empty_, "empty");
  states_.add(failed_, "failed");
  rows_.set_selection_mode(Gtk::SELECTION_NONE);
  rows_.get_accessible()->set_name("Comentários");
  // The list scrolls only up and down; long comment texts wrap instead.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(rows_);
  states_.add(scroller_, "list");
  pack_start(states_, Gtk::PACK_EXPAND_WIDGET);

  const std::optional<std::string> me = VideoSocialActions::signedInUserId();
  const bool moderator = VideoSocialActions::isModerator(VideoSocialActions::signedInRole().value_or(""));
  const VideoModel& video = actions.video();
  // Creators get no chip to mention themselves. A creator named "Rita" gives the chip "Mencionar
  // @Rita", which inserts "@Rita " with a space to part it from the text. This chip is added
  // before @everyone, as mentionChips() promises that order.
  if (video.creatorName() && !video.creatorName()->empty() && video.creatorId() != me) {
    addChip("Mencionar @" + *video.creatorName(), "@" + *video.creatorName() + " ");
  }
  if (moderator) addChip("Mencionar @everyone", "@everyone ");
  chipsScroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipsScroller_.add(chipsRow_);
  chipsScroller_.set_no_show_all(chips_.empty());
  if (!chips_.empty()) pack_start(chipsScroller_, Gtk::PACK_SHRINK);

  input_.set_placeholder_text("Adicione um comentário...");
  // The unsent text is put back before the changed handler is connected, so restoring it is not
  // reported to the page as an edit.
  input_.set_text(actions.commentText());
  input_.set_hexpand(true);
  inputLabel_.set_mnemonic_widget(input_);
  input_.get_accessible()->set_name("Comentário");
  input_.signal_changed().connect([this] {
    if (actions_) actions_->setCommentText(input_.get_text());
  });
  // sendComment() is given no text: it relies on the changed handler above having passed on each
  // edit. Enter and the send button take the same path.
  input_.signal_activate().connect([this] {
    if (actions_) actions_->sendComment();
  });
  send_.set_image_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  send_.get_accessible()->set_name("Enviar comentário");
  send_.set_tooltip_text("Enviar comentário");
  send_.signal_clicked().connect([this] {
    if (actions_) actions_->sendComment();
  });
  inputRow_.pack_start(inputLabel_, Gtk::PACK_SHRINK);
  inputRow_.pack_start(input_, Gtk::PACK_EXPAND_WIDGET);
  inputRow_.pack_start(send_, Gtk::PACK_SHRINK);
  pack_start(inputRow_, Gtk::PACK_SHRINK);

  // A comment may be accepted after the sheet closed: the slot goes with it.
  actions.signalCommentAccepted().connect(sigc::track_obj(
      [this] {
        // Emptying the field fires its changed handler too, so the page's copy of the unsent text
        // is cleared in the same step.
        input_.set_text("");
        reload();
      },
      *this));
  // Shown before the first reload(), as a Gtk::Stack switches only to a child that is itself
  // visible.
  show_all_children();
  reload();
}

// A load still waiting for its reply must not resume on a sheet whose widgets are going away.
CommentSheet::~CommentSheet() { tasks_.cancelAll(); }

// Cuts only typing and sending; reload() still works afterwards, since load() needs just the
// copied video id.
void CommentSheet::detach() { actions_ = nullptr; }

// The mention moves into the click handler, which outlives this call. chips_ keeps plain pointers:
// the managed buttons belong to chipsRow_, and no chip is removed while the sheet lives.
void CommentSheet::addChip(const std::string& label, std::string mention) {
  auto* chip = Gtk::make_managed<Gtk::Button>();
  auto* text = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*text, label);
  chip->add(*text);
  chip->get_style_context()->add_class("mention-chip");
  chip->get_accessible()->set_name(ui::PlainText::sanitize(label));
  chip->signal_clicked().connect([this, mention = std::move(mention)] { insertMention(mention); });
  chipsRow_.pack_start(*chip, Gtk::PACK_SHRINK);
  chips_.push_back(chip);
}

// With "oi" in the field, "@Rita " gives "@Rita oi", and a second click changes nothing. The
// search includes the trailing space, so "@Ritalina " does not count as "@Rita ". Setting the text
// fires the changed handler, which tells the page.
void CommentSheet::insertMention(const std::string& mention) {
  const std::string text = input_.get_text();
  if (text.find(mention) != std::string::npos) return;
  input_.set_text(mention + text);
  input_.set_position(-1);
}

void CommentSheet::reload() {
  ++generation_;
  states_.set_visible_child("loading");
  spinner_.start();
  tasks_.spawn(load(generation_));
}

async::Task<void> CommentSheet::load(std::uint64_t generation) {
  log::info("🔍 Fetching comments for video: " + videoId_);
  // Held in a local so the service stays alive across the wait.
  std::shared_ptr<services::InteractionService> service = sl().get<services::InteractionService>();
  services::InteractionService::Comments comments = co_await service->fetchComments(videoId_);
  // If load 1 is still waiting when an accepted comment starts load 2, answer 1 finds 1 != 2 and
  // ends here, whichever comes first. This must precede spinner_.stop(), or the old answer would
  // stop the newer load's spinner.
  if (generation != generation_) co_return;
  spinner_.stop();
  if (comments.failed) {
    log::error("❌ Error fetching comments: the list could not be read");
    states_.set_visible_child("failed");
    co_return;
  }
  log::info("✅ Found " + std::to_string(comments.list.size()) + " comments");
  showList(comments.list);
}

// Replaces all the rows. Both vectors hold plain pointers into the old rows, so they are cleared
// with them, and before the early return, so that rowCount() is 0 for an empty list.
void CommentSheet::showList(const json& list) {
  ui::WidgetDisposal::takeOutChildren(rows_);
  rowMentions_.clear();
  rowLabels_.clear();
  if (list.empty()) {
    states_.set_visible_child("empty");
    return;
  }
  const std::optional<std::string> me = VideoSocialActions::signedInUserId();
  const bool moderator = VideoSocialActions::isModerator(VideoSocialActions::signedInRole().value_or(""));
  for (const json& comment : list) {
    // A record that is not an object is shown as an empty one: "?" as its avatar, "Anônimo" and no
    // text. The row count thus equals the size of the list.
    rows_.append(makeRow(comment.is_object() ? comment : json::object(), me, moderator));
  }
  // Rows made after the constructor's show_all_children() need showing themselves.
  rows_.show_all();
  states_.set_visible_child("list");
}

// Builds one managed row and records its widgets: rowLabels_ gets a pair for each row,
// rowMentions_ only the buttons that exist, so an index into one does not fit the other.
Gtk::Widget& CommentSheet::makeRow(const json& comment, const std::optional<std::string>& me, bool moderator) {
  const std::optional<std::string> username = commentText(comment, "username");
  const std::optional<std::string> picture = commentText(comment, "profilePicture");
  const std::optional<std::string> authorId = commentText(comment, "userId");

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_margin_top(6);
  row->set_margin_bottom(6);
  if (picture && !picture->empty()) {
    row->pack_start(*Gtk::make_managed<AppNetworkImage>(*picture, 36, 36, "avatar-default-symbolic", 18),
                    Gtk::PACK_SHRINK);
  } else {
    auto* initial = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*initial, std::string(avatarInitial(username)));
    // The same 36 by 36 as a picture, so the texts line up from row to row; the radius of 18 below
    // is half of that and makes a circle.
    initial->set_size_request(36, 36);
    initial->get_style_context()->add_class("comment-avatar");
    ui::addWidgetCss(*initial,
                     "* { background-color: alpha(@primary, 0.2); color: @primary; border-radius: 18px; "
                     "font-weight: bold; }");
    row->pack_start(*initial, Gtk::PACK_SHRINK);
  }

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* name = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*name, username.value_or("Anônimo"));
  boldComment(*name);
  name->set_xalign(0);
  auto* body = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*body, commentText(comment, "text").value_or(""));
  body->set_xalign(0);
  body->set_line_wrap(true);
  texts->pack_start(*name, Gtk::PACK_SHRINK);
  texts->pack_start(*body, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  rowLabels_.emplace_back(name, body);

  // A moderator answers others by name; a comment without a name has
  // nobody to mention.
  if (moderator && authorId != me && username && !username->empty()) {
    auto* mention = Gtk::make_managed<Gtk::Button>("@");
    mention->set_valign(Gtk::ALIGN_CENTER);
    mention->get_accessible()->set_name(ui::PlainText::sanitize("Mencionar @" + *username));
    mention->signal_clicked().connect([this, text = "@" + *username + " "] { insertMention(text); });
    row->pack_start(*mention, Gtk::PACK_SHRINK);
    rowMentions_.push_back(mention);
  }
  return *row;
}

std::string CommentSheet::shownState() const { return states_.get_visible_child_name(); }

size_t CommentSheet::rowCount() const { return rowLabels_.size(); }

// Reads the labels back, so it returns what is shown, the "Anônimo" default included, not the raw
// fields.
std::vector<std::pair<std::string, std::string>> CommentSheet::rowTexts() const {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [name, body] : rowLabels_) texts.emplace_back(name->get_text(), body->get_text());
  return texts;
}

}  // namespace quorlen::app
