/*
 * Stands in for the desktop's notifications by keeping settings and messages in memory, where a
 * test can read them back.
 */
#pragma once

#include <optional>
#include <vector>

#include "platform/services/desktop_notifier.h"

namespace quorlen::services {

// Records every notification it is asked to show, and how it was set up.
class FakeDesktopNotifier final : public DesktopNotifier {
 public:
  void initialize(Settings settings) override {
    ++initializeCalls_;
    // Later settings are dropped, as the interface requires, though the calls are still counted.
    if (!settings_) settings_ = std::move(settings);
  }
  const std::optional<Settings>& settings() const { return settings_; }
  int initializeCalls() const { return initializeCalls_; }

  struct Shown {
    std::string id;
    std::string title;
    std::string body;
  };

  void show(std::string id, std::string title, std::string body) override {
    // A repeated id is appended, not replaced, so a test sees every call in order.
    shown_.push_back(Shown{std::move(id), std::move(title), std::move(body)});
  }
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::optional<Settings> settings_;
  int initializeCalls_ = 0;
  std::vector<Shown> shown_;
};

}  // namespace quorlen::services
