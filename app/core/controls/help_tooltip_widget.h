#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

// A help icon that opens the topic's help page, in the active language, in a
// bottom sheet.
class HelpTooltipWidget : public Gtk::Button {
 public:
  explicit HelpTooltipWidget(std::string topic);

  // Start-up sets these once: the app module's asset directory (the one that
  // holds help/) and where the active language code comes from ("en" when unset).
  static void setAssetsDirectory(std::filesystem::path directory);
  static const std::filesystem::path& assetsDirectory();
  static void setLanguageSource(std::function<std::string()> source);

  // The page's Markdown, read without blocking the loop: the language's page,
  // else the English one, else an error page naming the topic. Always valid
  // UTF-8 (bad bytes become U+FFFD).
  static async::Task<std::string> loadPage(std::string topic, std::string languageCode);

  const std::string& topic() const { return topic_; }

 protected:
  void on_clicked() override;

 private:
  async::Task<void> openSheet(std::string languageCode);

  std::string topic_;
  Gtk::Image icon_;
  bool reading_ = false;
  // Last member: a read still pending when the widget goes is dropped first.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
