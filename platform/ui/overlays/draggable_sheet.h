#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include "platform/ui/overlays/sheet_extent.h"

namespace quorlen::ui {

// A bottom sheet's body whose height is a fraction of the overlay host it is
// shown on: a handle bar on top, the content below it. Dragging the handle
// (or Up/Down while it has the focus) moves the height between the extent's
// bounds; the height follows the host when the window is resized.
class DraggableSheet : public Gtk::Box {
 public:
  // `handleName` is the handle's accessible name.
  DraggableSheet(std::unique_ptr<Gtk::Widget> content, SheetExtent extent, std::string handleName);
  ~DraggableSheet() override;

  double fraction() const { return fraction_; }
  // Clamped to the extent's bounds.
  void setFraction(double fraction);
  const SheetExtent& extent() const { return extent_; }
  Gtk::Widget& handle() { return handle_; }
  Gtk::Widget& content() { return *content_; }

  static constexpr double kKeyStep = 0.1;

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  // The height of the area the sheet may cover; 0 before it is laid out.
  int hostHeight() const;
  void heightFor(int childMinimum, int& minimum, int& natural) const;
  void onHostAllocated(Gtk::Allocation& allocation);

  SheetExtent extent_;
  double fraction_;
  Gtk::EventBox handle_;
  Gtk::Box bar_;
  std::unique_ptr<Gtk::Widget> content_;
  Gtk::Widget* host_ = nullptr;
  int lastHostHeight_ = 0;
  sigc::connection hostAllocated_;
  sigc::connection resizeIdle_;
  // Drag state: the pointer's root y and the fraction at the press.
  bool dragging_ = false;
  double dragStartY_ = 0;
  double dragStartFraction_ = 0;
};

}  // namespace quorlen::ui
