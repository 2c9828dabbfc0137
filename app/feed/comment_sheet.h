#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <nlohmann/json.hpp>

#include "app/core/controls/activity_spinner.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

class VideoSocialActions;

// The comments of one video inside its bottom sheet: the title, the list
// (loaded when the sheet opens and again after each accepted comment), the
// mention chips, the input bound to the page's unsent text and the send
// button. A list that cannot be read says so; it never passes for a video
// without comments.
class CommentSheet : public Gtk::Box {
 public:
  explicit CommentSheet(VideoSocialActions& actions);
  ~CommentSheet() override;

  // Loads the list again; an answer to an earlier load is dropped.
  void reload();
  // Puts `mention` in front of the text unless the text already holds it;
  // the caret goes to the end.
  void insertMention(const std::string& mention);
  // The page is gone: the sheet no longer reaches it.
  void detach();

  // "loading", "empty", "failed" or "list".
  std::string shownState() const;
  size_t rowCount() const;
  Gtk::Entry& input() { return input_; }
  Gtk::Button& sendButton() { return send_; }
  Gtk::Label& emptyLabel() { return empty_; }
  Gtk::Label& failureLabel() { return failed_; }
  // The mention chips, creator's first.
  const std::vector<Gtk::Button*>& mentionChips() const { return chips_; }
  // The moderator's "@" buttons, one per row that has one, in row order.
  const std::vector<Gtk::Button*>& mentionButtons() const { return rowMentions_; }
  // The name and text labels of each row.
  std::vector<std::pair<std::string, std::string>> rowTexts() const;

 private:
  async::Task<void> load(std::uint64_t generation);
  void showList(const nlohmann::json& list);
  Gtk::Widget& makeRow(const nlohmann::json& comment, const std::optional<std::string>& me, bool moderator);
  void addChip(const std::string& label, std::string mention);

  VideoSocialActions* actions_;
  std::string videoId_;
  std::uint64_t generation_ = 0;

  Gtk::Label title_;
  Gtk::Stack states_;
  ActivitySpinner spinner_{32};
  Gtk::Label empty_;
  Gtk::Label failed_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox rows_;
  std::vector<Gtk::Button*> rowMentions_;
  std::vector<std::pair<Gtk::Label*, Gtk::Label*>> rowLabels_;

  Gtk::ScrolledWindow chipsScroller_;
  Gtk::Box chipsRow_;
  std::vector<Gtk::Button*> chips_;
  Gtk::Box inputRow_;
  Gtk::Label inputLabel_;
  Gtk::Entry input_;
  Gtk::Button send_;

  // Last: its parked tasks go before the members they use.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
