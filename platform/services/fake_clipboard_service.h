#pragma once

#include "platform/services/clipboard_service.h"

namespace quorlen::services {

// An in-memory clipboard; clear() empties it (getText() gives nullopt).
class FakeClipboardService final : public ClipboardService {
 public:
  void setText(std::string text) override { text_ = std::move(text); }
  async::Task<std::optional<std::string>> getText() override;

  const std::optional<std::string>& text() const { return text_; }
  void clear() { text_.reset(); }

 private:
  std::optional<std::string> text_;
};

}  // namespace quorlen::services
