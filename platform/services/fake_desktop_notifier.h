#pragma once

#include <vector>

#include "platform/services/desktop_notifier.h"

namespace quorlen::services {

// Records every notification it is asked to show.
class FakeDesktopNotifier final : public DesktopNotifier {
 public:
  struct Shown {
    std::string id;
    std::string title;
    std::string body;
  };

  void show(std::string id, std::string title, std::string body) override {
    shown_.push_back(Shown{std::move(id), std::move(title), std::move(body)});
  }
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::vector<Shown> shown_;
};

}  // namespace quorlen::services
