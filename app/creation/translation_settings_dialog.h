#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;

// Has one console video translated and dubbed into English or Spanish, one
// language at a time. Holds the record by shared ownership: a reload that
// replaces the console's list leaves the dialog's record alone. Only a
// successful request writes the record, and only its "translations".
class TranslationSettingsDialog : public Gtk::Box {
 public:
  // The row codes, in display order.
  static constexpr const char* kEnglish = "en";
  static constexpr const char* kSpanish = "es";

  explicit TranslationSettingsDialog(std::shared_ptr<nlohmann::json> video);
  ~TranslationSettingsDialog() override;

  // Opens the dialog for `video` on the overlay above `context`; a click
  // outside closes it. Completes once it has closed.
  static async::Task<void> show(const Gtk::Widget& context, std::shared_ptr<nlohmann::json> video);

  const std::shared_ptr<nlohmann::json>& video() const { return video_; }

  // What the dialog shows, for tests and the accessibility tree.
  struct Row {
    Gtk::Label* label = nullptr;
    Gtk::Label* status = nullptr;
    Gtk::Widget* spinner = nullptr;  // only while this row's request runs
    Gtk::Button* action = nullptr;   // "Traduzir", "Regerar" or the disabled "Processando..."
  };
  bool isTranslating() const { return translating_; }
  const std::optional<std::string>& activeLang() const { return activeLang_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<std::string>& successMessage() const { return successMessage_; }
  // Whether the record holds a translation of `code` (its "lang" compared in lower case).
  bool hasTranslation(const std::string& code) const;
  const Row& englishRow() const { return english_; }
  const Row& spanishRow() const { return spanish_; }
  Gtk::Label* titleLabel() const { return title_; }
  Gtk::Label* videoTitleLabel() const { return videoTitle_; }
  Gtk::Button* closeButton() const { return close_; }
  ui::Rebuilder& body() { return body_; }

  // What "Traduzir" and "Regerar" run.
  void runTranslation(const std::string& code);

 private:
  async::Task<void> translate(std::string code);
  bool closed() const;
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  Gtk::Widget* buildRow(Row& row, const std::string& code, const char* label, const AppLocalizations& texts);

  std::shared_ptr<nlohmann::json> video_;
  // Set when shown as a dialog: closing it drops a running request's result.
  std::optional<ui::DialogHandle<bool>> handle_;
  bool translating_ = false;
  std::optional<std::string> activeLang_;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> successMessage_;

  ui::Rebuilder body_;
  Row english_;
  Row spanish_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* videoTitle_ = nullptr;
  Gtk::Button* close_ = nullptr;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
