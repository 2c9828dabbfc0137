#include "platform/ui/widgets/glyph.h"

#include <cmath>

namespace quorlen::ui {

namespace {

// The glyphs are drawn on a 16-unit grid with 1.5-unit round strokes, like
// the symbolic icons they stand beside.
constexpr double kGrid = 16.0;
constexpr double kStroke = 1.5;

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x0, double y0, double x1, double y1, double r) {
  cr->begin_new_sub_path();
  cr->arc(x1 - r, y0 + r, r, -M_PI / 2, 0);
  cr->arc(x1 - r, y1 - r, r, 0, M_PI / 2);
  cr->arc(x0 + r, y1 - r, r, M_PI / 2, M_PI);
  cr->arc(x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

void padlock(const Cairo::RefPtr<Cairo::Context>& cr, bool open) {
  roundedRect(cr, 3, 7, 13, 14.25, 1.5);
  cr->stroke();
  // An open shackle is lifted, its right leg out of the body.
  const double top = open ? 4.25 : 5;
  cr->move_to(5.25, 7);
  cr->line_to(5.25, top);
  cr->arc(8, top, 2.75, M_PI, 2 * M_PI);
  cr->line_to(10.75, open ? 5.25 : 7);
  cr->stroke();
  cr->arc(8, 10.6, 1.05, 0, 2 * M_PI);
  cr->fill();
}

// The cloud's outline is its filled shape less the same shape drawn a
// stroke narrower, so the joins of its bumps stay smooth.
void cloudShape(const Cairo::RefPtr<Cairo::Context>& cr, double grow) {
  const struct { double x, y, r; } bumps[] = {{4.75, 10, 2.75}, {8.5, 7.25, 3.75}, {11.75, 9.75, 3}};
  for (const auto& bump : bumps) {
    cr->begin_new_sub_path();
    cr->arc(bump.x, bump.y, bump.r + grow, 0, 2 * M_PI);
    cr->close_path();
  }
  cr->rectangle(4.75, 10 - grow, 7, 2.75 + 2 * grow);
  cr->fill();
}

void offline(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->push_group();
  cloudShape(cr, kStroke / 2);
  cr->set_operator(Cairo::OPERATOR_CLEAR);
  cloudShape(cr, -kStroke / 2);
  // A gap on either side of the slash.
  cr->set_line_width(kStroke + 2.5);
  cr->move_to(2.25, 2.25);
  cr->line_to(13.75, 13.75);
  cr->stroke_preserve();
  cr->set_operator(Cairo::OPERATOR_OVER);
  cr->set_line_width(kStroke);
  cr->stroke();
  cr->pop_group_to_source();
  cr->paint();
}

}  // namespace

void drawGlyph(const Cairo::RefPtr<Cairo::Context>& cr, Glyph glyph, double size) {
  cr->save();
  cr->scale(size / kGrid, size / kGrid);
  cr->set_line_width(kStroke);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  switch (glyph) {
    case Glyph::Back:
      cr->move_to(13, 8);
      cr->line_to(3, 8);
      cr->move_to(7.5, 3.5);
      cr->line_to(3, 8);
      cr->line_to(7.5, 12.5);
      cr->stroke();
      break;
    case Glyph::Language:
      // A globe: its rim, the equator and one meridian.
      cr->arc(8, 8, 6.25, 0, 2 * M_PI);
      cr->move_to(1.75, 8);
      cr->line_to(14.25, 8);
      cr->stroke();
      cr->save();
      cr->translate(8, 8);
      cr->scale(2.75 / 6.25, 1);
      cr->arc(0, 0, 6.25, 0, 2 * M_PI);
      cr->restore();
      cr->stroke();
      break;
    case Glyph::Mail:
      roundedRect(cr, 1.75, 3.25, 14.25, 12.75, 1.5);
      cr->move_to(2.5, 4.5);
      cr->line_to(8, 8.75);
      cr->line_to(13.5, 4.5);
      cr->stroke();
      break;
    case Glyph::Lock:
    case Glyph::LockOpen:
      padlock(cr, glyph == Glyph::LockOpen);
      break;
    case Glyph::Company:
      // A tower with a lower wing and rows of windows.
      cr->rectangle(2.75, 2.25, 7, 11.5);
      cr->move_to(9.75, 6.25);
      cr->line_to(13.25, 6.25);
      cr->line_to(13.25, 13.75);
      cr->move_to(1.5, 13.75);
      cr->line_to(14.5, 13.75);
      cr->stroke();
      for (double y : {4.5, 7.0, 9.5}) {
        cr->rectangle(4.5, y, 1.5, 1.5);
        cr->rectangle(6.5, y, 1.5, 1.5);
      }
      cr->rectangle(10.75, 8.5, 1.25, 1.25);
      cr->rectangle(10.75, 11, 1.25, 1.25);
      cr->fill();
      break;
    case Glyph::Offline:
      offline(cr);
      break;
  }
  cr->restore();
}

}  // namespace quorlen::ui
