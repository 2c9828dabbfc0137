#pragma once

#include <filesystem>
#include <string>

#include <gtkmm/widget.h>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"

namespace quorlen::app {

// The console's training report export: downloads the current tenant's
// report as CSV and saves it where the user chooses. Nothing is kept
// between runs; two presses run two independent exports.
class TrainingReportExport {
 public:
  static constexpr const char* kFileName = "relatorio_treinamento.csv";

  // Messages go to the snack bar above `console`, and only while `alive`
  // holds and the console is still shown. The download ends with this task;
  // the save dialog and the write run on their own, so a report whose place
  // was chosen is written even if the console has gone.
  static async::Task<void> run(Gtk::Widget* console, async::LifetimeToken::Weak alive);

  // Replaces `target` with `content` through GIO on a worker thread: a
  // failed write leaves an earlier file as it was. Throws on failure.
  static async::Task<void> writeFile(std::filesystem::path target, std::string content);

 private:
  static async::Task<void> save(Gtk::Widget* console, async::LifetimeToken::Weak alive, std::string title,
                                std::string content);
};

}  // namespace quorlen::app
