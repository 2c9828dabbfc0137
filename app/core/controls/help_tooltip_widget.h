#pragma once

#include <filesystem>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

// A help icon that opens the topic's help page, in the language of the
// active locale (the one the texts around it are shown in), in a bottom sheet.
class HelpTooltipWidget : public Gtk::Button {
 public:
  explicit HelpTooltipWidget(std::string topic);

  // Start-up sets this once: the app module's asset directory (the one that
  // holds help/).
  static void setAssetsDirectory(std::filesystem::path directory);
  static const std::filesystem::path& assetsDirectory();

  // The page's Markdown, read without blocking the loop: the language's page,
  // else the English one, else an error page naming the topic. Always valid
  // UTF-8 (bad bytes become U+FFFD).
  static async::Task<std::string> loadPage(std::string topic, std::string languageCode);

  const std::string& topic() const { return topic_; }

 protected:
  void on_clicked() override;

 private:
  std::string activeLanguageCode() const;
  async::Task<void> openSheet(std::string languageCode);

  std::string topic_;
  Gtk::Image icon_;
  bool reading_ = false;
  // Last member: a read still pending when the widget goes is dropped first.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
