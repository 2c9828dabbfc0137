/*
 * Puts arbitrary bytes into a label as literal text, by making them valid UTF-8 and switching off
 * the label's markup and mnemonics.
 */
#include "platform/ui/widgets/plain_text.h"

#include <glib.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::ui {

Glib::ustring PlainText::sanitize(std::string_view text) {
  const char* end = nullptr;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end) && end == text.data() + text.size()) {
    return Glib::ustring(std::string(text));
  }
  // g_utf8_validate also stops at an embedded NUL; make_valid keeps the rest.
  auto valid = glib::CharsPtr::adopt(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return Glib::ustring(valid.get());
}

void PlainText::set(Gtk::Label& label, std::string_view text) {
  label.set_use_markup(false);
  // Otherwise an underscore would be taken as a mnemonic mark and not shown.
  label.set_use_underline(false);
  label.set_text(sanitize(text));
}

}  // namespace quorlen::ui
