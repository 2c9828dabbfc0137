#pragma once

#include <cstdint>
#include <optional>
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

// The search page the feed opens: the field in its bar with a back arrow
// and a clear cross, the hint while the query is empty, and the videos
// found for the query as it is typed (or submitted, also when empty). Every
// change of the query sends one search; only the newest query's answer is
// shown. A failed search says so instead of passing for "nothing found".
// Picking a row closes the page with that result as the backend sent it;
// the back arrow closes it with nothing.
class VideoSearchDelegate : public Gtk::Box {
 public:
  VideoSearchDelegate();
  ~VideoSearchDelegate() override;

  // Pushes the page on the navigator above `context`; the chosen result, or
  // none (back, or no navigator).
  static async::Task<std::optional<nlohmann::json>> open(const Gtk::Widget& context);

  // The thumbnail of a result: the media address with the delivery
  // transformation for a 100×130 filled picture after its first "/upload/".
  static std::string thumbnailAddress(const std::string& url);
  // "Tags: " and the tags joined by ", " ("Tags: " alone without a list).
  static std::string tagsLine(const nlohmann::json& tags);

  std::string query() const { return entry_.get_text(); }
  void setQuery(const std::string& text) { entry_.set_text(text); }
  // What Enter does: the results for the query, also an empty one.
  void submit();

  // "hint", "loading", "empty", "failed" or "results".
  std::string shownState() const;
  // Titles and tag lines of the rows shown.
  std::vector<std::pair<std::string, std::string>> rowTexts() const;
  Gtk::Entry& entry() { return entry_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Button& clearButton() { return clear_; }
  Gtk::ListBox& rows() { return rows_; }

 private:
  void onQueryChanged();
  void search(std::string query);
  async::Task<void> fetchResults(std::string query, std::uint64_t generation);
  void showResults(const nlohmann::json& list);
  void pick(const nlohmann::json& result);

  std::uint64_t generation_ = 0;
  std::vector<nlohmann::json> results_;

  Gtk::Box bar_;
  Gtk::Button back_;
  Gtk::Label label_;
  Gtk::Entry entry_;
  Gtk::Button clear_;
  Gtk::Stack states_;
  Gtk::Label hint_;
  ActivitySpinner spinner_{32};
  Gtk::Label empty_;
  Gtk::Label failed_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox rows_;
  std::vector<std::pair<Gtk::Label*, Gtk::Label*>> rowLabels_;

  // Last: its parked tasks go before the members they use.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
