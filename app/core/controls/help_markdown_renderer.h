#pragma once

#include <string>

#include <gtkmm/textbuffer.h>

namespace quorlen::app {

// Renders a help page's Markdown into a text buffer. Every style is a tag
// this renderer creates; the file's text is inserted as plain text, so
// markup in it (raw HTML, Pango tags) is shown as written.
class HelpMarkdownRenderer {
 public:
  static void render(const std::string& markdown, const Glib::RefPtr<Gtk::TextBuffer>& buffer);
};

}  // namespace quorlen::app
