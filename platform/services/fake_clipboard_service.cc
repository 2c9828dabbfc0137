/*
 * Returns a copy, so the stored text can be read again.
 */
#include "platform/services/fake_clipboard_service.h"

namespace quorlen::services {

async::Task<std::optional<std::string>> FakeClipboardService::getText() { co_return text_; }

}  // namespace quorlen::services
