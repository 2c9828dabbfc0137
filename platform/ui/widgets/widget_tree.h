#pragma once

#include <gtkmm/widget.h>

namespace quorlen::ui {

// Finding things "above" a widget: the state scope, the navigator, the
// snack-bar and overlay hosts are attached to an ancestor under a key and
// found by walking up. Past the top of a widget's own tree the walk goes on
// through the widget that logically owns it: a popover's relative-to widget,
// a menu's attach widget, a window's transient-for parent (whose root
// content counts as part of that window).
class WidgetTree {
 public:
  static GtkWidget* logicalParent(GtkWidget* widget);
  // The value under `key` on the nearest ancestor (the widget included) that
  // has one, or nullptr.
  static void* find(const Gtk::Widget& from, const char* key);
  // Inside a toplevel window (not necessarily shown).
  static bool isAnchored(const Gtk::Widget& widget);

  // Puts `value` under `key` on `host` for as long as both live: destroying
  // the attachment removes the value, and a destroyed host is not touched.
  class Attachment {
   public:
    Attachment(Gtk::Widget& host, const char* key, void* value);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    Gtk::Widget* host() const;

   private:
    GObject* host_;
    const char* key_;
    void* value_;
  };
};

}  // namespace quorlen::ui
