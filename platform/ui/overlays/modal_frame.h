#pragma once

#include <gtkmm/eventbox.h>

namespace quorlen::ui {

// The card a dialog or a sheet sits on, styled by the theme (.dialog,
// .bottom-sheet), with its shadow drawn whole around it. A plain event box
// cuts the shadow at its window's edge, which shows as a grey box stuck to
// one side of the card; this one has no window, paints its background
// itself, and may draw as far out as the theme's shadows reach.
class ModalFrame : public Gtk::EventBox {
 public:
  ModalFrame();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

}  // namespace quorlen::ui
