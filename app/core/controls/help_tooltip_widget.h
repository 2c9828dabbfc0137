#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include "platform/async/lifetime_token.h"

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

  // The page's Markdown: the language's page, else the English one, else an
  // error page naming the topic.
  static std::string loadPage(const std::string& topic, const std::string& languageCode);

  const std::string& topic() const { return topic_; }

 protected:
  void on_clicked() override;

 private:
  std::string topic_;
  Gtk::Image icon_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
