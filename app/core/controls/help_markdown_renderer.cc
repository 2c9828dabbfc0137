/*
 * Turns Markdown into tagged text by running md4c over it, with callbacks that append to the
 * buffer. render creates the tags and repairs the UTF-8 first, then gives the callbacks one shared
 * State through the user-data pointer. Entering a styled block or a span pushes a tag name,
 * leaving it pops one, and text is inserted with the whole stack applied. Pushes and pops must
 * therefore stay paired, or a style leaks into the text that follows.
 */
#include "app/core/controls/help_markdown_renderer.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <md4c.h>

#include <gdkmm/screen.h>

namespace quorlen::app {
namespace {

// Lives for one parse. tags is the stack of open styles, and listCounters has its innermost list
// last.
struct State {
  Glib::RefPtr<Gtk::TextBuffer> buffer;
  std::vector<Glib::ustring> tags;
  std::vector<int> listCounters;  // 0: bullet list; n: next number of an ordered list
  bool needBreak = false;

  void insert(const Glib::ustring& text) {
    // The newline owed by a closed block waits for the next insertion, so blocks that close
    // together (a paragraph and its list item) cost one newline, and none is added after the last
    // block.
    if (needBreak) {
      buffer->insert(buffer->end(), "\n");
      needBreak = false;
    }
    if (text.empty()) return;
    std::vector<Glib::ustring> names(tags.begin(), tags.end());
    buffer->insert_with_tags_by_name(buffer->end(), text, names);
  }
};

void ensureTags(const Glib::RefPtr<Gtk::TextBuffer>& buffer) {
  auto table = buffer->get_tag_table();
  // The tags stay in the buffer's table between renders and their names must be unique there, so
  // finding h1 means the whole set exists.
  if (table->lookup("h1")) return;
  // Sizes in pixels, turned into points as GTK turns the program's CSS px:
  // taken as points, they came out a third larger than the page around them.
  auto screen = Gdk::Screen::get_default();
  // GDK reports -1 while no resolution is set; 96 then applies, where h1's 22 pixels become 22 *
  // 72 / 96 = 16.5 points.
  const double resolution = screen && screen->get_resolution() > 0 ? screen->get_resolution() : 96.0;
  auto add = [&](const char* name, int pixels, int weight) {
    auto tag = buffer->create_tag(name);
    // Zero leaves a property unset, so strong adds only weight and the text keeps its block's
    // size.
    if (pixels > 0) tag->property_size_points() = pixels * 72.0 / resolution;
    if (weight) tag->property_weight() = weight;
    return tag;
  };
  add("h1", 22, Pango::WEIGHT_BOLD);
  add("h2", 19, Pango::WEIGHT_BOLD);
  add("h3", 17, Pango::WEIGHT_BOLD);
  add("p", 16, 0);
  auto quote = add("quote", 15, 0);
  quote->property_left_margin() = 16;
  quote->property_right_margin() = 16;
  quote->property_paragraph_background_rgba() = Gdk::RGBA("rgba(127,127,127,0.12)");
  add("strong", 0, Pango::WEIGHT_BOLD);
  buffer->create_tag("em")->property_style() = Pango::STYLE_ITALIC;
  buffer->create_tag("code")->property_family() = "monospace";
}

int enterBlock(MD_BLOCKTYPE type, void* detail, void* data) {
  auto& s = *static_cast<State*>(data);
  switch (type) {
    case MD_BLOCK_H: {
      unsigned level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
      // Levels 4 to 6 share the h3 style.
      s.tags.push_back(level == 1 ? "h1" : level == 2 ? "h2" : "h3");
      break;
    }
    case MD_BLOCK_P:
      // Either branch pushes exactly one name, because leaveBlock pops one for every paragraph.
      if (std::find(s.tags.begin(), s.tags.end(), "quote") == s.tags.end())
        s.tags.push_back("p");
      else
        s.tags.push_back("quote");
      break;
    case MD_BLOCK_QUOTE:
      s.tags.push_back("quote");
      break;
    case MD_BLOCK_UL:
      s.listCounters.push_back(0);
      break;
    case MD_BLOCK_OL:
      s.listCounters.push_back(static_cast<int>(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start));
      break;
    case MD_BLOCK_LI: {
      s.tags.push_back("p");
      // A reference, so that n++ advances the list's own counter: a list starting at 3 prints "3.
      // " and leaves 4 for the next item. A nested list counts in its own entry, and the outer
      // count resumes after it.
      int& n = s.listCounters.empty() ? s.listCounters.emplace_back(0) : s.listCounters.back();
      s.insert(n == 0 ? Glib::ustring("• ") : Glib::ustring(std::to_string(n++) + ". "));
      break;
    }
    case MD_BLOCK_CODE:
      s.tags.push_back("code");
      break;
    default:
      break;
  }
  // Zero tells md4c to go on; any other value would abort the parse.
  return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* data) {
  auto& s = *static_cast<State*>(data);
  switch (type) {
    case MD_BLOCK_H:
    case MD_BLOCK_P:
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_LI:
    case MD_BLOCK_CODE:
      if (!s.tags.empty()) s.tags.pop_back();
      s.needBreak = true;
      break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
      // No break is asked for here, as the list's last item has already done so.
      if (!s.listCounters.empty()) s.listCounters.pop_back();
      break;
    default:
      break;
  }
  return 0;
}

// Links and other unstyled spans push a name too: leaveSpan pops without looking at the type, and
// would otherwise take off an enclosing style.
int enterSpan(MD_SPANTYPE type, void*, void* data) {
  auto& s = *static_cast<State*>(data);
  if (type == MD_SPAN_STRONG)
    s.tags.push_back("strong");
  else if (type == MD_SPAN_EM)
    s.tags.push_back("em");
  else if (type == MD_SPAN_CODE)
    s.tags.push_back("code");
  else
    s.tags.push_back("p");
  return 0;
}

int leaveSpan(MD_SPANTYPE, void*, void* data) {
  auto& s = *static_cast<State*>(data);
  if (!s.tags.empty()) s.tags.pop_back();
  return 0;
}

// The text of one chunk: the source itself, or what a break or entity
// stands for. A view, not string assignments: g++ 12 at -O2 reports a false
// overflow when short literals are assigned to a std::string here.
std::string_view chunkText(MD_TEXTTYPE type, std::string_view source) {
  switch (type) {
    case MD_TEXT_SOFTBR:
      return " ";
    case MD_TEXT_BR:
      return "\n";
    case MD_TEXT_NULLCHAR:
      return "\xEF\xBF\xBD";
    case MD_TEXT_ENTITY:
      if (source == "&amp;") return "&";
      if (source == "&lt;") return "<";
      if (source == "&gt;") return ">";
      if (source == "&quot;") return "\"";
      // Other entities, numeric ones included, stay as written.
      return source;
    default:
      return source;
  }
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
  auto& s = *static_cast<State*>(data);
  // md4c's text is not zero-terminated, so its size goes along in the view, and the string copy
  // supplies the terminator.
  s.insert(std::string(chunkText(type, std::string_view(text, size))));
  return 0;
}

}  // namespace

void HelpMarkdownRenderer::render(const std::string& markdown, const Glib::RefPtr<Gtk::TextBuffer>& buffer) {
  ensureTags(buffer);
  buffer->set_text("");
  std::string text = markdown;
  // Text buffers accept only valid UTF-8, so bad bytes are replaced before the parser cuts the
  // text into chunks.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = valid;
    g_free(valid);
  }
  State state{buffer, {}, {}, false};
  MD_PARSER parser{};
  parser.abi_version = 0;
  // Raw HTML is not interpreted: it reaches the buffer as ordinary text.
  parser.flags = MD_FLAG_NOHTML;
  parser.enter_block = enterBlock;
  parser.leave_block = leaveBlock;
  parser.enter_span = enterSpan;
  parser.leave_span = leaveSpan;
  parser.text = onText;
  // md_parse returns only when the parse is over, so the state and the text it points into can
  // live on this stack.
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &state);
}

}  // namespace quorlen::app
