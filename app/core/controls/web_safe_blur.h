#pragma once

#include <cstdint>
#include <vector>

#include <cairomm/surface.h>
#include <gdkmm/frameclock.h>
#include <gdkmm/rectangle.h>
#include <gtkmm/bin.h>
#include <sigc++/connection.h>

namespace quorlen::app {

// The rounded frosted-glass backdrop of the glass cards: what is painted
// behind the control is blurred (three box blurs, close to a Gaussian of the
// given sigma) inside the rounded area, a translucent tint and a faint edge
// go on top, and the child is drawn over that.
//
// "Behind" is what lies under the control in the nearest Gtk::Overlay that
// holds it as an overlay child: the overlay's main child and the overlay
// children below it. That part is drawn offscreen, blurred and kept until
// it changes, so redraws of the child alone cost no blur. Without an
// overlay behind it, or over a GL surface (video) that cannot be drawn
// offscreen, the tint alone stands for the glass.
class WebSafeBlur : public Gtk::Bin {
 public:
  explicit WebSafeBlur(double sigma = 15, double borderRadius = 0);
  ~WebSafeBlur() override;

  double sigma() const { return sigma_; }
  double borderRadius() const { return radius_; }
  // Opacity of the white tint over the blur.
  double tintAlpha() const;

  // Widgets painted behind the control, lowest first (empty when there is
  // nothing to blur).
  std::vector<Gtk::Widget*> backdropLayers();
  // How often the backdrop was blurred; a redraw over an unchanged backdrop
  // reuses the last blur.
  unsigned blurCount() const { return blurCount_; }

 protected:
  void on_unmap() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // The overlay that holds this control as an overlay child, and the child
  // of it on the way to this control.
  Gtk::Widget* findOverlay(Gtk::Widget*& branch);
  // The area drawn offscreen, in this widget's coordinates: the control
  // plus the blur's reach, within the overlay.
  bool backdropArea(Gdk::Rectangle& area);
  bool coveredByGlSurface(const std::vector<Gtk::Widget*>& layers);
  // Draws the layers offscreen and blurs them again when they changed.
  // False when there is nothing to paint.
  bool refreshBlur(const std::vector<Gtk::Widget*>& layers, bool& changed);
  void watchLayers(const std::vector<Gtk::Widget*>& layers);
  void unwatchLayers();
  bool onLayerDrawn(Gtk::Widget* layer, const Cairo::RefPtr<Cairo::Context>& cr);
  void onAfterPaint();
  void cancelAfterPaint();

  double sigma_;
  double radius_;
  int boxRadius_;

  // The last offscreen drawing is known by its hash alone, so a card holds
  // one blurred picture and a scratch one, not a copy of its backdrop too.
  Cairo::RefPtr<Cairo::ImageSurface> scratch_;
  Cairo::RefPtr<Cairo::ImageSurface> blurred_;
  std::size_t blurredHash_ = 0;
  Gdk::Rectangle blurredArea_;
  int blurredScale_ = 0;
  unsigned blurCount_ = 0;
  bool rendering_ = false;

  std::vector<Gtk::Widget*> watched_;
  std::vector<sigc::connection> layerDrawn_;
  Glib::RefPtr<Gdk::FrameClock> afterPaintClock_;
  gulong afterPaintId_ = 0;
  std::int64_t fullDrawFrame_ = -1;
};

}  // namespace quorlen::app
