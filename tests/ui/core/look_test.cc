// The look of the program's pages with the demo data, as a new user sees
// them: each page at 1280×720 and at a narrow width (the narrow layouts) in
// the dark and the light scheme, checked for widgets outside the window, icons
// the theme lacks and unreadable text, and drawn to a PNG under the build tree
// (look/) for people to look at.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <gtkmm.h>

#include "app/account/badges_grid_view.h"
#include "app/account/edit_profile_screen.h"
#include "app/account/gamification_provider.h"
#include "app/account/help_support_screen.h"
#include "app/account/onboarding_screen.h"
#include "app/account/privacy_screen.h"
#include "app/account/profile_screen.h"
#include "app/account/ranking_screen.h"
#include "app/account/register_screen.h"
#include "app/account/sso_web_view_screen.h"
#include "app/commerce/catalog_screen.h"
#include "app/commerce/manager_reward_approvals_screen.h"
#include "app/commerce/unified_commerce_tab.h"
#include "app/console/audit_log_tab.h"
#include "app/console/companies_usage_tab.h"
#include "app/console/company_usage_card.h"
#include "app/console/console_language.h"
#include "app/console/employee_row.h"
#include "app/console/employees_tab.h"
#include "app/console/health_tab.h"
#include "app/console/management_provider.h"
#include "app/console/management_screen.h"
#include "app/console_content/moderation_tab.h"
#include "app/console_content/tracks_tab.h"
#include "app/console_content/unified_compliance_tab.h"
#include "app/console_content/unified_moderation_tab.h"
#include "app/console_content/videos_tab.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/track_model.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ai_curator_dashboard_screen.h"
#include "app/creation/ai_draft_edit_screen.h"
#include "app/creation/batch_upload_screen.h"
#include "app/creation/content_factory_provider.h"
#include "app/creation/content_factory_screen.h"
#include "app/creation/ugc_camera_recorder.h"
#include "app/creation/upload_screen.h"
#include "app/feed/feed_chips_bar.h"
#include "app/feed/offline_library_screen.h"
#include "app/feed/offline_player_screen.h"
#include "app/feed/offline_video_card.h"
#include "app/feed/player_side_column.h"
#include "app/feed/quiz_gate.h"
#include "app/feed/video_feed_screen.h"
#include "app/feed/video_player_item.h"
#include "app/feed/video_search_delegate.h"
#include "app/learning/ai_chat_screen.h"
#include "app/learning/lti_player_screen.h"
#include "app/learning/micro_challenge_screen.h"
#include "app/learning/my_learning_hub_screen.h"
#include "app/learning/notifications_screen.h"
#include "app/learning/poa_certificate_screen.h"
#include "app/learning/track_timeline_screen.h"
#include "platform/media/fake_media_player.h"
#include "platform/media/fake_media_player_factory.h"
#include "platform/media/video_surface.h"
#include "platform/services/fake_camera_service.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/widgets/glyph_image.h"
#include "tests/backend/demo_data.h"
#include "tests/ui/core/draft_review_page.h"
#include "tests/ui/core/every_modal.h"
#include "tests/ui/core/root_view_fixture.h"
#include "tests/ui/core/untranslated_texts.h"

namespace quorlen::app {
namespace {

struct WindowSize {
  int width;
  int height;
};

constexpr WindowSize kWide{1280, 720};
// Below the console's and the player's breakpoints: their narrow layouts.
constexpr WindowSize kNarrow{560, 720};
// A phone's width: the narrow layouts must still fit.
constexpr WindowSize kPhone{400, 720};

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

Rgba styleColor(Gtk::Widget& widget, const char* property) {
  GdkRGBA* rgba = nullptr;
  auto* context = gtk_widget_get_style_context(widget.gobj());
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
  Rgba out{rgba->red, rgba->green, rgba->blue, rgba->alpha};
  gdk_rgba_free(rgba);
  return out;
}

// The colour a label's text is drawn in: a foreground of its own Pango
// attributes wins over its style's.
Rgba textColor(Gtk::Label& label) {
  Rgba color = styleColor(label, "color");
  if (PangoAttrList* attributes = gtk_label_get_attributes(label.gobj())) {
    PangoAttrIterator* at = pango_attr_list_get_iterator(attributes);
    if (auto* foreground = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(at, PANGO_ATTR_FOREGROUND))) {
      color = Rgba{foreground->color.red / 65535.0, foreground->color.green / 65535.0, foreground->color.blue / 65535.0,
                   color.a};
    }
    pango_attr_iterator_destroy(at);
  }
  return color;
}

bool hasBackgroundImage(Gtk::Widget& widget) {
  // A gradient or a picture: the colour below the text is not known.
  GValue value = G_VALUE_INIT;
  auto* context = gtk_widget_get_style_context(widget.gobj());
  gtk_style_context_get_property(context, "background-image", gtk_style_context_get_state(context), &value);
  const bool some = g_value_get_boxed(&value) != nullptr;
  g_value_unset(&value);
  return some;
}

// How far in from each side `widget` draws an edge: its border's width
// where it draws one; with a background, every side counts, at no less than 1.
GtkBorder drawnEdges(Gtk::Widget& widget, bool background) {
  auto* context = gtk_widget_get_style_context(widget.gobj());
  GtkBorder width{};
  gtk_style_context_get_border(context, gtk_style_context_get_state(context), &width);
  if (!background && styleColor(widget, "border-top-color").a <= 0.02) return GtkBorder{};
  if (background) {
    for (gint16* side : {&width.left, &width.right, &width.top, &width.bottom}) *side = std::max<gint16>(*side, 1);
  }
  return width;
}

bool sameColour(const Rgba& a, const Rgba& b) {
  return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01;
}

double luminance(const Rgba& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

Rgba over(const Rgba& top, const Rgba& below) {
  return {top.r * top.a + below.r * (1 - top.a), top.g * top.a + below.g * (1 - top.a),
          top.b * top.a + below.b * (1 - top.a), 1};
}

double contrast(const Rgba& a, const Rgba& b) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

// Inside a scroller the content may reach past the window; a page's
// fallback scroller (for windows below the narrow width) does not count.
bool insideScroller(Gtk::Widget& widget, bool sideways) {
  for (Gtk::Widget* up = widget.get_parent(); up; up = up->get_parent()) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(up);
    if (!scroller || up->get_style_context()->has_class("fallback-scroller")) continue;
    Gtk::PolicyType horizontal, vertical;
    scroller->get_policy(horizontal, vertical);
    // Only along the way it scrolls.
    if ((sideways ? horizontal : vertical) != Gtk::POLICY_NEVER) return true;
  }
  return false;
}

std::string describe(Gtk::Widget& widget) {
  std::string out = G_OBJECT_TYPE_NAME(widget.gobj());
  if (!widget.get_name().empty() && widget.get_name() != out) out += " #" + widget.get_name();
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out += " \"" + label->get_text().substr(0, 40) + "\"";
  std::string path;
  int depth = 0;
  for (Gtk::Widget* up = widget.get_parent(); up && depth < 3; up = up->get_parent(), ++depth) {
    path = std::string(G_OBJECT_TYPE_NAME(up->gobj())) + (path.empty() ? "" : " > ") + path;
  }
  return out + " in " + path;
}

// What is wrong with the page shown in `window`, one line each.
std::vector<std::string> lookFaults(Gtk::Window& window, WindowSize size) {
  std::vector<std::string> faults;
  auto theme = Gtk::IconTheme::get_default();
  const Rgba themeText = styleColor(window, "color");
  const bool darkText = luminance(themeText) < 0.2;
  std::function<void(Gtk::Widget&, std::vector<Rgba>&, bool)> walk = [&](Gtk::Widget& widget,
                                                                         std::vector<Rgba>& backgrounds, bool known) {
    if (!widget.get_mapped() || !widget.get_child_visible()) return;
    int x = 0, y = 0;
    if (&widget != &window && widget.translate_coordinates(window, 0, 0, x, y)) {
      const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
      const bool wide = x < -1 || x + w > size.width + 1;
      const bool tall = y < -1 || y + h > size.height + 1;
      if (w > 1 && h > 1 && ((wide && !insideScroller(widget, true)) || (tall && !insideScroller(widget, false)))) {
        faults.push_back("outside the window (" + std::to_string(x) + "," + std::to_string(y) + " " +
                         std::to_string(w) + "×" + std::to_string(h) + "): " + describe(widget));
        // Its children are reported with it.
        return;
      }
    }
    if (auto* image = dynamic_cast<Gtk::Image*>(&widget); image && image->get_storage_type() == Gtk::IMAGE_ICON_NAME) {
      const std::string name = image->get_icon_name();
      if (name == "image-missing" || !theme->has_icon(name)) faults.push_back("missing icon " + name);
    }
    Rgba background = styleColor(widget, "background-color");
    const bool picture = hasBackgroundImage(widget) || dynamic_cast<Gtk::DrawingArea*>(&widget) ||
                         dynamic_cast<Gtk::GLArea*>(&widget) || dynamic_cast<Gtk::Image*>(&widget);
    // An opaque background of its own makes what lies below known again.
    bool stillKnown = !picture && (known || background.a >= 0.9);
    const Rgba beneath = backgrounds.empty() ? Rgba{0, 0, 0, 1} : backgrounds.back();
    if (background.a > 0) backgrounds.push_back(over(background, beneath));
    // A card of a page's content (a rounded box of its own tint, without a
    // border) that cannot be told from what lies below it has vanished in
    // that scheme. A dialog's card stands out by its shadow.
    if (auto* box = dynamic_cast<Gtk::Box*>(&widget); box && known && !picture && background.a > 0.02 &&
                                                      insideScroller(widget, false) && !box->get_children().empty() &&
                                                      drawnEdges(widget, false).top == 0) {
      auto* context = gtk_widget_get_style_context(widget.gobj());
      int radius = 0;
      gtk_style_context_get(context, gtk_style_context_get_state(context), "border-radius", &radius, nullptr);
      if (radius >= 6 && contrast(over(background, beneath), beneath) < 1.05)
        faults.push_back("a card that cannot be told from what lies below it: " + describe(widget));
    }
    const bool paintsItsArea = background.a > 0.02 || hasBackgroundImage(widget);
    // A box's border width lies outside the background and border it draws:
    // meant as padding, it leaves the content flush against the card's edge.
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget);
        container && &widget != &window && container->get_border_width() > 0) {
      const GtkBorder edges = drawnEdges(widget, paintsItsArea);
      const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
      for (Gtk::Widget* child : container->get_children()) {
        int cx = 0, cy = 0;
        if (!child->get_mapped() || !child->translate_coordinates(widget, 0, 0, cx, cy)) continue;
        const int cw = child->get_allocated_width(), ch = child->get_allocated_height();
        if ((edges.left && cx <= edges.left) || (edges.top && cy <= edges.top) ||
            (edges.right && cx + cw >= w - edges.right) || (edges.bottom && cy + ch >= h - edges.bottom)) {
          faults.push_back("content flush against its background's edge: " + describe(*child));
          break;
        }
      }
    }
    // An icon styled as a disc (a square minimum, rounded by half of it or
    // more), stretched by its padding, shows as an oval.
    if (paintsItsArea) {
      auto* context = gtk_widget_get_style_context(widget.gobj());
      int minWidth = 0, minHeight = 0, radius = 0;
      gtk_style_context_get(context, gtk_style_context_get_state(context), "min-width", &minWidth, "min-height",
                            &minHeight, "border-radius", &radius, nullptr);
      const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
      // Only an icon's holder: a text's stretches into a pill on purpose.
      auto* bin = dynamic_cast<Gtk::Bin*>(&widget);
      const bool iconOnly = bin && dynamic_cast<Gtk::Image*>(bin->get_child());
      if (iconOnly && minWidth > 0 && minWidth == minHeight && radius * 2 >= minWidth && std::abs(w - h) > 2)
        faults.push_back("a disc drawn " + std::to_string(w) + "×" + std::to_string(h) + ": " + describe(widget));
    }
    // A symbolic icon left in the light scheme's dark text colour over a
    // surface the theme did not paint (a dark cover, a veil) vanishes. Icons
    // given a colour of their own are the page's choice; in the dark scheme
    // they cannot be told from the theme's white.
    // The program's own glyphs are coloured as symbolic icons are.
    if (auto* image = dynamic_cast<Gtk::Image*>(&widget);
        image && darkText && (known || background.a >= 0.9) &&
        ((image->get_storage_type() == Gtk::IMAGE_ICON_NAME && image->get_icon_name().raw().ends_with("-symbolic")) ||
         dynamic_cast<ui::GlyphImage*>(image)) &&
        sameColour(styleColor(widget, "color"), themeText)) {
      const Rgba below = backgrounds.empty() ? Rgba{0, 0, 0, 1} : backgrounds.back();
      const double ratio = contrast(over(styleColor(widget, "color"), below), below);
      if (ratio < 3.0 && widget.is_sensitive()) {
        std::ostringstream line;
        line.precision(2);
        line << "icon contrast " << ratio
             << ":1: " << (dynamic_cast<ui::GlyphImage*>(image) ? "glyph" : image->get_icon_name().raw()) << " "
             << describe(widget);
        faults.push_back(line.str());
      }
    }
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && stillKnown && !label->get_text().empty()) {
      const Rgba below = backgrounds.empty() ? Rgba{0, 0, 0, 1} : backgrounds.back();
      const Rgba text = over(textColor(*label), below);
      const double ratio = contrast(text, below);
      if (ratio < 3.0 && widget.is_sensitive()) {
        std::ostringstream line;
        line.precision(2);
        line << "contrast " << ratio << ":1: " << describe(widget);
        faults.push_back(line.str());
      }
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      // Overlay children are drawn over the main child, not over each other's parents only.
      auto* overlay = dynamic_cast<Gtk::Overlay*>(&widget);
      for (Gtk::Widget* child : container->get_children()) {
        std::vector<Rgba> copy = backgrounds;
        // A layer over the overlay's main child lies over whatever that
        // draws (a video, a picture): only its own backgrounds are known.
        const bool layer = overlay && child != overlay->get_child();
        walk(*child, copy, stillKnown && !layer);
      }
    }
    if (background.a > 0) backgrounds.pop_back();
  };
  std::vector<Rgba> backgrounds;
  walk(window, backgrounds, true);
  return faults;
}

// Draws the window once its next frame has painted. GTK refuses to draw a
// widget whose allocation is pending, and a text view's idle layout can
// leave one between frames on a slow machine; right after a frame's paint
// its layout has run.
bool drawAfterNextFrame(Gtk::Window& window, const Cairo::RefPtr<Cairo::Context>& cr) {
  struct Pending {
    GtkWidget* widget;
    cairo_t* cr;
    bool drawn;
  } pending{GTK_WIDGET(window.gobj()), cr->cobj(), false};
  GdkFrameClock* clock = gtk_widget_get_frame_clock(pending.widget);
  if (!clock) return false;
  auto afterPaint = +[](GdkFrameClock*, gpointer data) {
    auto* waiting = static_cast<Pending*>(data);
    if (waiting->drawn) return;
    waiting->drawn = true;
    gtk_widget_draw(waiting->widget, waiting->cr);
  };
  const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), &pending);
  gtk_widget_queue_draw(pending.widget);
  test::pumpUntil([&] { return pending.drawn; });
  g_signal_handler_disconnect(clock, handler);
  return pending.drawn;
}

Cairo::RefPtr<Cairo::ImageSurface> renderPng(Gtk::Window& window, const std::string& name, WindowSize size) {
  const auto dir = test::buildDir() / "look";
  std::filesystem::create_directories(dir);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size.width, size.height);
  drawAfterNextFrame(window, Cairo::Context::create(surface));
  surface->flush();
  surface->write_to_png((dir / (name + ".png")).string());
  return surface;
}

// The colour of one pixel of a picture of the window, or none outside it.
std::optional<Rgba> pixelAt(const Cairo::RefPtr<Cairo::ImageSurface>& picture, int x, int y) {
  if (x < 0 || y < 0 || x >= picture->get_width() || y >= picture->get_height()) return std::nullopt;
  const unsigned char* pixel = picture->get_data() + y * picture->get_stride() + x * 4;
  // Cairo's ARGB32 is a native-endian word: blue first in memory here.
  const double alpha = pixel[3] / 255.0;
  if (alpha <= 0) return Rgba{0, 0, 0, 1};
  return Rgba{pixel[2] / 255.0 / alpha, pixel[1] / 255.0 / alpha, pixel[0] / 255.0 / alpha, 1};
}

// Where a text field shows its edge: a text view's is drawn by the framed
// scroller it sits in, when it sits in one.
Gtk::Widget& fieldFrame(Gtk::Widget& field) {
  Gtk::Widget* up = field.get_parent();
  if (dynamic_cast<Gtk::Viewport*>(up)) up = up->get_parent();
  if (dynamic_cast<Gtk::TextView*>(&field) && dynamic_cast<Gtk::ScrolledWindow*>(up)) return *up;
  return field;
}

// Text fields a user cannot find: at no side does a border or a fill of
// their own set them apart from what lies around them.
void unseenFields(Gtk::Widget& widget, Gtk::Window& window, const Cairo::RefPtr<Cairo::ImageSurface>& picture,
                  std::vector<std::string>& out) {
  if (!widget.get_mapped() || !widget.get_child_visible()) return;
  auto* entry = dynamic_cast<Gtk::Entry*>(&widget);
  auto* view = dynamic_cast<Gtk::TextView*>(&widget);
  if ((entry && entry->get_editable()) || (view && view->get_editable())) {
    Gtk::Widget& frame = fieldFrame(widget);
    int x = 0, y = 0;
    frame.translate_coordinates(window, 0, 0, x, y);
    const int w = frame.get_allocated_width(), h = frame.get_allocated_height();
    // Only a field wholly on screen: one scrolled partly out of sight is
    // covered by what scrolls over it.
    bool whole = x >= 0 && y >= 0 && x + w <= picture->get_width() && y + h <= picture->get_height();
    for (Gtk::Widget* up = frame.get_parent(); up && whole; up = up->get_parent()) {
      int ux = 0, uy = 0;
      if (!dynamic_cast<Gtk::ScrolledWindow*>(up) || !up->translate_coordinates(window, 0, 0, ux, uy)) continue;
      whole = x >= ux && y >= uy && x + w <= ux + up->get_allocated_width() && y + h <= uy + up->get_allocated_height();
    }
    // A text view framed by its scroller sets its text off the frame
    // itself; at 0 the caret and first letters touch the line.
    if (view && &frame != &widget) {
      const Gtk::Border padding = view->get_style_context()->get_padding(view->get_style_context()->get_state());
      if (view->get_left_margin() + padding.get_left() < 4 || view->get_top_margin() + padding.get_top() < 2)
        out.push_back("a text field's text against its edge: " + describe(widget));
    }
    if (whole && w > 8 && h > 8) {
      // Midway along each side: the three pixels inside it against one two
      // pixels outside.
      struct Side {
        int outX, outY, stepX, stepY, inX, inY;
      };
      const Side sides[] = {{x - 2, y + h / 2, 1, 0, x, y + h / 2},
                            {x + w + 1, y + h / 2, -1, 0, x + w - 1, y + h / 2},
                            {x + w / 2, y - 2, 0, 1, x + w / 2, y},
                            {x + w / 2, y + h + 1, 0, -1, x + w / 2, y + h - 1}};
      double best = 1.0;
      for (const Side& side : sides) {
        const std::optional<Rgba> outside = pixelAt(picture, side.outX, side.outY);
        if (!outside) continue;
        for (int step = 0; step < 3; ++step) {
          if (auto inside = pixelAt(picture, side.inX + step * side.stepX, side.inY + step * side.stepY))
            best = std::max(best, contrast(*inside, *outside));
        }
      }
      if (best < 1.15) {
        std::ostringstream line;
        line.precision(3);
        line << "a text field without a visible edge (" << best << ":1): " << describe(widget);
        out.push_back(line.str());
      }
    }
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) unseenFields(*child, window, picture, out);
  }
}

// Controls and texts set flush against the edge of the card they are drawn
// on (the nearest box that paints a background): at its left, right or
// bottom, with less than a few pixels between.
void flushOnTheirCard(Gtk::Widget& widget, Gtk::Window& window, std::vector<Gtk::Widget*>& cards,
                      std::vector<std::string>& out, bool scrolled = false) {
  if (!widget.get_mapped() || !widget.get_child_visible()) return;
  // What a scroller holds runs on below it.
  scrolled = scrolled || dynamic_cast<Gtk::ScrolledWindow*>(&widget);
  const bool paints = styleColor(widget, "background-color").a > 0.02 || hasBackgroundImage(widget);
  auto* label = dynamic_cast<Gtk::Label*>(&widget);
  const bool control = (label && !label->get_text().empty()) || dynamic_cast<Gtk::Entry*>(&widget) ||
                       dynamic_cast<Gtk::Button*>(&widget);
  if (control && !cards.empty()) {
    Gtk::Widget& card = *cards.back();
    int x = 0, y = 0, cx = 0, cy = 0;
    widget.translate_coordinates(window, 0, 0, x, y);
    card.translate_coordinates(window, 0, 0, cx, cy);
    int w = widget.get_allocated_width(), h = widget.get_allocated_height();
    if (label) {
      // A label's own text, not the room it was given: where its lines
      // start within the layout too (a centred wrapped line starts inside).
      int layoutX = 0, layoutY = 0;
      label->get_layout_offsets(layoutX, layoutY);
      Pango::Rectangle ink, text;
      label->get_layout()->get_pixel_extents(ink, text);
      x += layoutX - widget.get_allocation().get_x() + text.get_x();
      y += layoutY - widget.get_allocation().get_y() + text.get_y();
      w = text.get_width();
      h = text.get_height();
    }
    const int cw = card.get_allocated_width(), ch = card.get_allocated_height();
    constexpr int kRoom = 4;
    const char* side = x - cx < kRoom                           ? "left"
                       : cx + cw - (x + w) < kRoom              ? "right"
                       : !scrolled && cy + ch - (y + h) < kRoom ? "bottom"
                                                                : nullptr;
    if (side && &widget != &card) {
      out.push_back(std::string("flush against its card's ") + side + " edge: " + describe(widget));
      return;
    }
  }
  if (paints) cards.push_back(&widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget); container && !control) {
    for (Gtk::Widget* child : container->get_children()) flushOnTheirCard(*child, window, cards, out, scrolled);
  }
  if (paints) cards.pop_back();
}

// What a modal's card draws around itself: `with` pictures the window, and
// `without` the same window with the card unpainted. Along the card's middle
// row and column, outwards, the card's shadow darkens what lies below by a
// share that fades smoothly, alike on the left and right, never cut at an
// edge of its own. Where what lies below is too dark to tell, nothing is
// compared.
void cutShadows(Gtk::Widget& card, Gtk::Window& window, const Cairo::RefPtr<Cairo::ImageSurface>& with,
                const Cairo::RefPtr<Cairo::ImageSurface>& without, std::vector<std::string>& out) {
  int x = 0, y = 0;
  card.translate_coordinates(window, 0, 0, x, y);
  const int w = card.get_allocated_width(), h = card.get_allocated_height();
  constexpr int kReach = 80;
  // The share of light the shadow takes, one per step outwards.
  auto outwards = [&](int fromX, int fromY, int stepX, int stepY) {
    std::vector<std::optional<double>> shade;
    for (int step = 1; step <= kReach; ++step) {
      auto a = pixelAt(with, fromX + step * stepX, fromY + step * stepY);
      auto b = pixelAt(without, fromX + step * stepX, fromY + step * stepY);
      if (!a || !b) break;
      const double below = std::max({b->r, b->g, b->b});
      shade.push_back(below < 0.2 ? std::nullopt : std::optional<double>(1 - std::max({a->r, a->g, a->b}) / below));
    }
    return shade;
  };
  const auto left = outwards(x, y + h / 2, -1, 0);
  const auto right = outwards(x + w - 1, y + h / 2, 1, 0);
  const auto up = outwards(x + w / 2, y, 0, -1);
  for (const auto& [name, shade] : {std::pair{"left", left}, std::pair{"right", right}, std::pair{"top", up}}) {
    // A fade ends through faint shares; a cut drops from a visible one to none.
    for (size_t step = 1; step < shade.size(); ++step) {
      if (shade[step - 1] && shade[step] && *shade[step - 1] > 0.03 && *shade[step] < 0.005) {
        out.push_back("its shadow is cut " + std::to_string(step) + " px out at its " + name + ": " + describe(card));
        break;
      }
    }
  }
  for (size_t step = 0; step < std::min(left.size(), right.size()); ++step) {
    if (left[step] && right[step] && std::abs(*left[step] - *right[step]) > 0.03) {
      out.push_back("its shadow differs left and right " + std::to_string(step + 1) + " px out: " + describe(card));
      break;
    }
  }
}

// Waits until `window` has painted a frame begun after this call: drawn
// earlier, the picture shows the page before its first layout (blank).
bool waitForPaintedFrame(Gtk::Window& window) {
  bool painted = false;
  auto connection = window.signal_draw().connect(
      [&painted](const Cairo::RefPtr<Cairo::Context>&) {
        painted = true;
        return false;
      },
      false);
  window.queue_draw();
  const bool done = test::pumpUntil([&] { return painted; });
  connection.disconnect();
  return done;
}

ManagementScreen* findConsole(Gtk::Widget& widget) {
  if (!widget.get_mapped()) return nullptr;
  if (auto* console = dynamic_cast<ManagementScreen*>(&widget)) return console;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (!container) return nullptr;
  for (Gtk::Widget* child : container->get_children()) {
    if (auto* console = findConsole(*child)) return console;
  }
  return nullptr;
}

bool hasMappedBackControl(Gtk::Widget& widget) {
  if (!widget.get_mapped()) return false;
  if (widget.get_style_context()->has_class("navigator-back")) return true;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (!container) return false;
  for (Gtk::Widget* child : container->get_children()) {
    if (hasMappedBackControl(*child)) return true;
  }
  return false;
}

// A button of the page's own that looks like a way back or out (a back
// arrow or a cross) without being marked as the page's back control.
Gtk::Button* unmarkedLeaveButton(Gtk::Widget& widget) {
  if (!widget.get_mapped() || !widget.get_child_visible()) return nullptr;
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    if (!button->get_style_context()->has_class("navigator-back")) {
      auto* image = dynamic_cast<Gtk::Image*>(button->get_image());
      if (!image) image = dynamic_cast<Gtk::Image*>(button->get_child());
      if (image && image->get_storage_type() == Gtk::IMAGE_ICON_NAME) {
        const gchar* name = nullptr;
        gtk_image_get_icon_name(image->gobj(), &name, nullptr);
        const std::string icon = name ? name : "";
        if (icon == "go-previous-symbolic" || icon == "window-close-symbolic") return button;
      }
    }
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Button* found = unmarkedLeaveButton(*child)) return found;
  }
  return nullptr;
}

// The first mapped widget of type T under `widget`.
template <typename T>
T* findMapped(Gtk::Widget& widget) {
  if (!widget.get_mapped() || !widget.get_child_visible()) return nullptr;
  if (auto* found = dynamic_cast<T*>(&widget)) return found;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (!container) return nullptr;
  for (Gtk::Widget* child : container->get_children()) {
    if (auto* found = findMapped<T>(*child)) return found;
  }
  return nullptr;
}

// The first mapped button holding a widget named `name` (a list's card).
Gtk::Button* buttonHolding(Gtk::Widget& widget, const std::string& name) {
  if (!widget.get_mapped()) return nullptr;
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    std::function<bool(Gtk::Widget&)> holds = [&](Gtk::Widget& inner) {
      if (inner.get_name() == name) return true;
      auto* container = dynamic_cast<Gtk::Container*>(&inner);
      if (!container) return false;
      for (Gtk::Widget* child : container->get_children())
        if (holds(*child)) return true;
      return false;
    };
    if (holds(*button)) return button;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Button* found = buttonHolding(*child, name)) return found;
  }
  return nullptr;
}

// The first button under `widget` that `is` picks, shown or not (a menu's
// items are not until it opens).
Gtk::Button* buttonWhere(Gtk::Widget& widget, const std::function<bool(Gtk::Button&)>& is) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && is(*button)) return button;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Button* found = buttonWhere(*child, is)) return found;
  }
  return nullptr;
}

// Every mapped widget of type T under `widget`.
template <typename T>
void allMapped(Gtk::Widget& widget, std::vector<T*>& out) {
  if (!widget.get_mapped() || !widget.get_child_visible()) return;
  if (auto* found = dynamic_cast<T*>(&widget)) out.push_back(found);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) allMapped<T>(*child, out);
  }
}

// The deepest visible widgets under `widget` whose minimum width is above
// `limit`: the ones that hold the window wider than it was made.
void widerThan(Gtk::Widget& widget, int limit, std::vector<std::string>& out) {
  // Visible, not only mapped: a stack's hidden pages count in its width.
  if (!widget.get_visible()) return;
  int minimum = 0, natural = 0;
  widget.get_preferred_width(minimum, natural);
  if (minimum <= limit) return;
  const size_t before = out.size();
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) widerThan(*child, limit, out);
  }
  if (out.size() != before) return;
  // Each of its children fits: they are too many side by side.
  std::string children;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      int childMinimum = 0, childNatural = 0;
      if (child->get_visible()) child->get_preferred_width(childMinimum, childNatural);
      if (childMinimum > 0)
        children += " " + std::string(G_OBJECT_TYPE_NAME(child->gobj())) + "=" + std::to_string(childMinimum);
    }
  }
  out.push_back(std::to_string(minimum) + " px: " + describe(widget) + (children.empty() ? "" : " of" + children));
}

// Texts shown cut short with no way to read them whole: an ellipsized label
// without a tooltip of its own.
void cutTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
  if (!widget.get_mapped() || !widget.get_child_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    if (label->get_layout()->is_ellipsized() && !label->get_has_tooltip())
      out.push_back("cut without a tooltip: " + describe(widget));
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) cutTexts(*child, out);
  }
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

Rect boxIn(Gtk::Widget& widget, Gtk::Window& window) {
  Rect box;
  widget.translate_coordinates(window, 0, 0, box.x, box.y);
  box.width = widget.get_allocated_width();
  box.height = widget.get_allocated_height();
  return box;
}

bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string describeBox(const Rect& box) {
  return "(" + std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) + "×" +
         std::to_string(box.height) + ")";
}

class LookTest : public RootViewTest {
 protected:
  LookTest() {
    // All the demo's data, as scripts/demo.sh serves it.
    test::installDemoData(backend);
    window.set_default_size(kWide.width, kWide.height);
    // Players that need no media library, so the feed's pages settle at once.
    playerFactory = std::make_shared<media::FakeMediaPlayerFactory>();
  }

  // `email` signs in before the start; with none the sign-in page is home.
  void signInAs(const std::optional<std::string>& email) {
    resetLocator();
    test::await(preferences().setBool("onboarding_completed", true));
    if (email) {
      ASSERT_EQ(test::await(sl().get<services::AuthService>()->login(*email, kPassword)), std::nullopt);
    }
    start();
    window.resize(kWide.width, kWide.height);
    ASSERT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    // Drawn only once the window and the home page are on screen.
    ASSERT_TRUE(test::pumpUntil([&] { return window.get_mapped() && homeScreen() && homeScreen()->get_mapped(); }));
    ASSERT_TRUE(waitForPaintedFrame(window));
  }

  // Lets the page's reads land and its layout settle.
  void settle() {
    for (int round = 0; round < 4; ++round) {
      backend.roundTrip();
      test::pumpPending();
    }
  }

  // The window at `size`, laid out: a page whose minimum holds it wider
  // is a fault of its own.
  void setSize(WindowSize size) {
    size_ = size;
    const int before = window.get_allocated_width();
    window.resize(size.width, size.height);
    // A window held wider by its content stops at its minimum.
    if (before != size.width) test::pumpUntil([&] { return window.get_allocated_width() != before; });
    settle();
    const bool sized = window.get_allocated_width() == size.width && window.get_allocated_height() == size.height;
    if (!sized) {
      faults_.push_back("the window stays " + std::to_string(window.get_allocated_width()) + "×" +
                        std::to_string(window.get_allocated_height()) + " when made " + std::to_string(size.width) +
                        "×" + std::to_string(size.height));
    }
    settle();
  }

  void setDark(bool dark) {
    if (app->theme().isDark() == dark) return;
    test::await(ui::StateScope::read<ThemeProvider>(*app).toggleTheme());
    ASSERT_TRUE(test::pumpUntil([&] { return app->theme().isDark() == dark; }));
  }

  // A view of an open page: its name's suffix and how to get there.
  struct View {
    std::string name;
    std::function<void()> show;
  };

  // The window's look faults and cut texts, each named after `shot`.
  void checkWindow(const std::string& shot, const Cairo::RefPtr<Cairo::ImageSurface>& picture) {
    std::vector<std::string> found = lookFaults(window, size_);
    cutTexts(window, found);
    if (picture) unseenFields(window, window, picture, found);
    for (const std::string& fault : found) faults_.push_back(shot + ": " + fault);
  }

  // Each page in both schemes, opened anew in each as a user would, and each
  // of its views (listed once it is open); the faults of all of them at the end.
  void look(const std::string& name, const std::function<std::unique_ptr<Gtk::Widget>()>& make,
            const std::function<std::vector<View>()>& listViews = nullptr) {
    ui::Navigator& navigator = app->shell()->navigator();
    const std::string width = size_.width == kNarrow.width ? "-narrow" : "";
    for (bool dark : {true, false}) {
      setDark(dark);
      if (make) navigator.push(make(), ui::RouteSettings{name, {}});
      settle();
      for (const View& view : listViews ? listViews() : std::vector<View>{View{}}) {
        if (view.show) view.show();
        settle();
        const std::string shot = name + view.name + width + (dark ? "-dark" : "-light");
        if (ready_ && !test::pumpUntil(ready_)) faults_.push_back(shot + ": never loaded");
        if (!waitForPaintedFrame(window)) faults_.push_back(shot + ": never painted");
        // Checks of a page that is not on screen would pass on nothing.
        if (!navigator.top() || !navigator.top()->page().get_mapped()) faults_.push_back(shot + ": not shown");
        checkWindow(shot, renderPng(window, shot, size_));
        checkLanguage(name, shot);
        if (make && !navigator.backBarShown() && !hasMappedBackControl(navigator.top()->page())) {
          faults_.push_back(shot + ": no way back");
        }
        // Two ways back: the navigator's bar over a page with a back or close
        // button of its own.
        if (make && navigator.backBarShown()) {
          if (Gtk::Button* own = unmarkedLeaveButton(navigator.top()->page()))
            faults_.push_back(shot + ": a back bar over the page's own " + describe(*own));
        }
      }
      if (make) navigator.pop();
      settle();
    }
    setDark(true);
  }

  // At a phone's width each page and each of its views asks for no more
  // width than the window has; the widgets that do are named.
  using Make = std::function<std::unique_ptr<Gtk::Widget>()>;
  using Pages = std::vector<std::pair<std::string, Make>>;

  // A dialog a page builds itself: the page made anew at each size, the
  // dialog opened over it by `open` in each scheme.
  void lookAtPagesDialog(const std::string& name, const Make& make, const std::function<void(Gtk::Widget&)>& open,
                         const std::vector<WindowSize>& sizes = {kWide, kPhone}) {
    for (WindowSize size : sizes) {
      setSize(size);
      app->shell()->navigator().push(make(), ui::RouteSettings{name, {}});
      settle();
      Gtk::Widget& page = app->shell()->navigator().top()->page();
      for (bool dark : {true, false}) {
        setDark(dark);
        lookAtModal({name, [&page, &open](Gtk::Widget&) -> std::shared_ptr<ui::ResultSlot> {
                       open(page);
                       return nullptr;
                     }});
      }
      app->shell()->navigator().pop();
      settle();
    }
    setDark(true);
  }

  // The first mapped T in the window once `ready` holds for it; a fault
  // naming `what` when it never does.
  template <typename T>
  T* waitForShown(const std::string& what, const std::function<bool(T&)>& ready = nullptr) {
    T* found = nullptr;
    const bool shown = test::pumpUntil([&] {
      found = findMapped<T>(window);
      return found && (!ready || ready(*found));
    });
    if (shown) return found;
    faults_.push_back("no " + what);
    return nullptr;
  }

  // Each page looked at wide and narrow, then fitted to a phone.
  void lookAtEveryWidth(const Pages& pages) {
    for (WindowSize size : {kWide, kNarrow}) {
      setSize(size);
      for (const auto& [name, make] : pages) look(name, make);
    }
    setSize(kPhone);
    for (const auto& [name, make] : pages) fits(name, make);
  }

  void fits(const std::string& name, const std::function<std::unique_ptr<Gtk::Widget>()>& make,
            const std::function<std::vector<View>()>& listViews = nullptr) {
    ui::Navigator& navigator = app->shell()->navigator();
    if (make) navigator.push(make(), ui::RouteSettings{name, {}});
    settle();
    for (const View& view : listViews ? listViews() : std::vector<View>{View{}}) {
      if (view.show) view.show();
      settle();
      if (ready_ && !test::pumpUntil(ready_)) faults_.push_back(name + view.name + ": never loaded");
      if (!navigator.top() || !navigator.top()->page().get_mapped())
        faults_.push_back(name + view.name + ": not shown");
      Cairo::RefPtr<Cairo::ImageSurface> picture;
      if (waitForPaintedFrame(window)) picture = renderPng(window, name + view.name + "-phone", size_);
      checkWindow(name + view.name, picture);
      int minimum = 0, natural = 0;
      window.get_preferred_width(minimum, natural);
      if (minimum > size_.width) {
        std::vector<std::string> parts;
        widerThan(window, size_.width, parts);
        std::string list;
        for (const std::string& part : parts) list += "\n    " + part;
        faults_.push_back(name + view.name + ": asks for " + std::to_string(minimum) + " px at " +
                          std::to_string(size_.width) + list);
      }
      // A console tab wider than its last-resort scroller keeps the window
      // small but is cut at the side: named the same way.
      std::function<void(Gtk::Widget&)> scrollers = [&](Gtk::Widget& widget) {
        if (!widget.get_mapped()) return;
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&widget);
        if (scroller && scroller->get_style_context()->has_class("fallback-scroller") && scroller->get_child()) {
          std::vector<std::string> parts;
          widerThan(*scroller->get_child(), scroller->get_allocated_width(), parts);
          for (const std::string& part : parts)
            faults_.push_back(name + view.name + ": scrolls sideways at " + std::to_string(size_.width) + ": " + part);
        }
        if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
          for (Gtk::Widget* child : container->get_children()) scrollers(*child);
        }
      };
      scrollers(window);
      checkLanguage(name, name + view.name);
    }
    if (make) navigator.pop();
    settle();
  }

  ManagementScreen* shownConsole() {
    ui::Navigator& navigator = app->shell()->navigator();
    return navigator.top() ? findConsole(navigator.top()->page()) : nullptr;
  }

  // Each tab of the narrow console's tab bar, chosen as a user would.
  // A page that never took its language shows Portuguese in its place.
  // These keep a few in every language, as the product has them, or show
  // the demo's own data (a badge named "Certificado").
  void checkLanguage(const std::string& page, const std::string& shot) {
    static const std::map<std::string, std::set<std::string>> kKeptPortuguese = {{"en-dashboard", {"Certificado"}},
                                                                                 {"en-ranking", {"Colaboradores"}},
                                                                                 {"en-upload", {"Título do Vídeo"}},
                                                                                 {"en-search", {"Pesquisar"}}};
    if (untranslatedForms_.empty()) return;
    const auto kept = kKeptPortuguese.find(page);
    const std::string left = test::untranslatedTexts(
        window, untranslatedForms_, kept == kKeptPortuguese.end() ? std::set<std::string>{} : kept->second);
    if (!left.empty()) faults_.push_back(shot + ": still in Portuguese: " + left);
  }

  // The field tip recorder on a machine without a camera: it waits for one
  // and offers a video from a file.
  std::unique_ptr<Gtk::Widget> fieldTipRecorder() {
    UgcCameraRecorder::Environment environment;
    environment.clock = &clock;
    environment.players = playerFactory;
    environment.cameras = std::make_shared<services::FakeCameraService>();
    return std::make_unique<UgcCameraRecorder>(environment);
  }

  // The views of a tab with sub-tabs of its own, one per name: each chosen
  // through `select` once the tab is on screen.
  template <typename Tab>
  std::vector<View> subTabViews(const std::vector<std::string>& names, void (Tab::*select)(int),
                                const std::string& missing) {
    std::vector<View> views;
    for (int index = 0; index < int(names.size()); ++index) {
      views.push_back({names[size_t(index)], [this, index, select, missing] {
                         Tab* tab = nullptr;
                         test::pumpUntil([&] {
                           tab = findMapped<Tab>(app->shell()->navigator().top()->page());
                           return tab != nullptr;
                         });
                         if (tab) {
                           (tab->*select)(index);
                         } else {
                           faults_.push_back(missing);
                         }
                       }});
    }
    return views;
  }

  // A tab is looked at once it has loaded: no spinner turns in it.
  bool noSpinnerTurns() {
    ui::Navigator& navigator = app->shell()->navigator();
    if (!navigator.top()) return false;
    std::vector<Gtk::Spinner*> spinners;
    allMapped(navigator.top()->page(), spinners);
    return std::none_of(spinners.begin(), spinners.end(),
                        [](Gtk::Spinner* spinner) { return spinner->property_active(); });
  }

  std::vector<View> narrowConsoleTabs() {
    ManagementScreen* console = shownConsole();
    if (!console || !console->isMobile()) {
      faults_.push_back("no narrow console on screen");
      return {};
    }
    std::vector<View> views;
    const std::vector<std::string> keys = console->narrowTabKeys();
    for (int index = 0; index < int(keys.size()); ++index) {
      views.push_back({"-" + keys[size_t(index)], [this, index] {
                         // The tab bar is built again when the console's state arrives.
                         ManagementScreen* shown = nullptr;
                         Gtk::Button* tab = nullptr;
                         test::pumpUntil([&] {
                           shown = shownConsole();
                           tab = shown ? shown->narrowTab(index) : nullptr;
                           return tab != nullptr;
                         });
                         if (!tab) {
                           faults_.push_back("no narrow tab " + std::to_string(index));
                           return;
                         }
                         tab->clicked();
                         if (!test::pumpUntil([&] { return shown->narrowIndex() == index; }))
                           faults_.push_back("narrow tab " + std::to_string(index) + " never shown");
                       }});
    }
    return views;
  }

  // A dialog or sheet opened over the top page, pictured and checked like a
  // page, then closed.
  void lookAtModal(const test::ModalToOpen& modal, const std::string& prefix = "") {
    Gtk::Widget& context = app->shell()->navigator().top()->page();
    ui::OverlayHost* host = ui::OverlayHost::of(context);
    const std::string shot = prefix + "modal-" + modal.name + (size_.width == kPhone.width ? "-phone" : "") +
                             (app->theme().isDark() ? "-dark" : "-light");
    if (!host) {
      faults_.push_back(shot + ": no overlay host");
      return;
    }
    const std::size_t before = host->modalCount();
    std::shared_ptr<ui::ResultSlot> slot = modal.open(context);
    settle();
    if (host->modalCount() != before + 1) {
      faults_.push_back(shot + ": did not open");
      return;
    }
    if (!waitForPaintedFrame(window)) faults_.push_back(shot + ": never painted");
    const Cairo::RefPtr<Cairo::ImageSurface> picture = renderPng(window, shot, size_);
    checkWindow(shot, picture);
    // What holds a modal wider than the window, named as for pages.
    if (Gtk::Widget* content = host->topContent()) {
      Gtk::Widget& card = *content->get_parent();
      card.set_opacity(0);
      auto bare = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size_.width, size_.height);
      drawAfterNextFrame(window, Cairo::Context::create(bare));
      card.set_opacity(1);
      std::vector<std::string> cut;
      cutShadows(card, window, picture, bare, cut);
      std::vector<Gtk::Widget*> cards;
      flushOnTheirCard(card, window, cards, cut);
      for (const std::string& fault : cut) faults_.push_back(shot + ": " + fault);
      std::vector<std::string> parts;
      widerThan(*content, size_.width, parts);
      for (const std::string& part : parts) faults_.push_back(shot + ": wider than the window: " + part);
    }
    test::closeTopModal(*host, slot);
    settle();
    if (host->modalCount() != before) faults_.push_back(shot + ": did not close");
  }

  // Each dialog and sheet, wide and at a phone's width, in both schemes.
  void lookAtEveryModal(const std::string& prefix) {
    for (WindowSize size : {kWide, kPhone}) {
      setSize(size);
      for (bool dark : {true, false}) {
        setDark(dark);
        for (const test::ModalToOpen& modal : test::everyModal()) lookAtModal(modal, prefix);
      }
    }
  }

  void expectNoFaults() {
    std::string all;
    for (const auto& fault : faults_) all += fault + "\n";
    EXPECT_TRUE(faults_.empty()) << faults_.size() << " faults (pictures in " << (test::buildDir() / "look").string()
                                 << "):\n"
                                 << all;
  }

  std::vector<std::string> faults_;
  WindowSize size_ = kWide;
  // Set once a test switched to English: Portuguese texts of the tables.
  std::set<std::string> untranslatedForms_;
  // When the page shown has its content: looked at before, a spinner fits
  // anywhere.
  std::function<bool()> ready_;
};

// The feed's search page with `query` typed: its results once they arrive.
std::unique_ptr<Gtk::Widget> searchPage(const std::string& query) {
  auto page = std::make_unique<VideoSearchDelegate>();
  page->setQuery(query);
  return page;
}

// One account per test: each signs in once and looks at its pages, wide and
// narrow.
TEST_F(LookTest, LearnerPagesStayInsideTheWindowWithTheirIconsAndReadableText) {
  signInAs("bruno@acme.demo");
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  const Pages pages = {
      {"dashboard", nullptr},
      {"ranking", [] { return std::make_unique<RankingScreen>(); }},
      {"catalog", [] { return std::make_unique<CatalogScreen>(); }},
      {"learning-hub", [config] { return std::make_unique<MyLearningHubScreen>(config, 0); }},
      {"learning-hub-tracks", [config] { return std::make_unique<MyLearningHubScreen>(config, 1); }},
      {"learning-hub-history", [config] { return std::make_unique<MyLearningHubScreen>(config, 2); }},
      {"track-timeline", [] { return std::make_unique<TrackTimelineScreen>("track-integracao"); }},
      {"micro-challenge", [] { return std::make_unique<MicroChallengeScreen>(); }},
      {"notifications", [this, config] { return std::make_unique<NotificationsScreen>(config, clock); }},
      {"ai-chat", [] { return std::make_unique<AiChatScreen>(); }},
      {"search", [] { return searchPage("como"); }},
      {"field-tip", [this] { return fieldTipRecorder(); }},
      {"offline-library", [] { return std::make_unique<OfflineLibraryScreen>(); }},
      {"offline-player",
       [] {
         return std::make_unique<OfflinePlayerScreen>(
             OfflineVideoCard::videoOf({{"id", "offline-1"},
                                        {"details",
                                         {{"titulo", "NR-35 Trabalho em Altura: resgate e primeiros socorros"},
                                          {"url", "http://127.0.0.1:1/offline-1.mp4"}}}}));
       }},
      {"lti-player", [] { return std::make_unique<LtiPlayerScreen>("demo-acme-2", std::nullopt); }},
      {"certificate", [] {
         return std::make_unique<PoaCertificateScreen>(
             true, "NR-10 Segurança em Instalações Elétricas", "a1b2c3d4e5f6a7b8c9d0",
             DateTime(std::chrono::seconds(1765000000)), std::string("cert-1"));
       }}};
  lookAtEveryWidth(pages);
  // A badge's details, unlocked and locked, over the dashboard.
  for (WindowSize size : {kWide, kPhone}) {
    setSize(size);
    for (bool dark : {true, false}) {
      setDark(dark);
      auto* grid = findMapped<BadgesGridView>(window);
      const auto* badges = grid ? &ui::StateScope::read<GamificationProvider>(*grid).badges() : nullptr;
      if (!badges || badges->empty()) {
        faults_.push_back("no badges on the dashboard");
        continue;
      }
      for (bool unlocked : {true, false}) {
        auto badge = std::find_if(badges->begin(), badges->end(),
                                  [unlocked](const BadgeModel& one) { return one.isUnlocked() == unlocked; });
        if (badge == badges->end()) {
          faults_.push_back(std::string("no ") + (unlocked ? "unlocked" : "locked") + " badge");
          continue;
        }
        lookAtModal({unlocked ? "badge-unlocked" : "badge-locked",
                     [grid, badge = *badge](Gtk::Widget&) -> std::shared_ptr<ui::ResultSlot> {
                       grid->showBadgeDetail(badge);
                       return nullptr;
                     }});
      }
    }
  }
  // Dialogs the learner's pages build themselves, over those pages; the help
  // pages read the program's own documents and logo.
  HelpTooltipWidget::setAssetsDirectory(test::sourceDir() / "assets");
  const std::vector<std::tuple<std::string, Make, std::function<void(Gtk::Widget&)>>> ownDialogs = {
      {"offline-delete", [] { return std::make_unique<OfflineLibraryScreen>(); },
       [](Gtk::Widget& page) { static_cast<OfflineLibraryScreen&>(page).confirmDelete("offline-1"); }},
      {"help-about", [] { return std::make_unique<HelpSupportScreen>(); },
       [](Gtk::Widget& page) { static_cast<HelpSupportScreen&>(page).showAbout(); }},
      {"help-lrs", [] { return std::make_unique<HelpSupportScreen>(); },
       [](Gtk::Widget& page) { static_cast<HelpSupportScreen&>(page).lrsButton().clicked(); }}};
  for (const auto& [name, make, open] : ownDialogs) lookAtPagesDialog(name, make, open);
  // The comments of the feed's clip, opened from its side column.
  VideoFeedScreen::Environment feed;
  feed.clock = &clock;
  app->shell()->navigator().push(std::make_unique<VideoFeedScreen>(VideoFeedScreen::Params{config}, feed),
                                 ui::RouteSettings{"feed", {}});
  for (WindowSize size : {kWide, kPhone}) {
    setSize(size);
    for (bool dark : {true, false}) {
      setDark(dark);
      auto* side = findMapped<PlayerSideColumn>(window);
      if (!side) {
        faults_.push_back("no side column on the feed");
        continue;
      }
      lookAtModal({"comments", [side](Gtk::Widget&) -> std::shared_ptr<ui::ResultSlot> {
                     side->commentsButton().clicked();
                     return nullptr;
                   }});
    }
  }
  expectNoFaults();
}

// Every dialog and sheet over the manager's dashboard, in both schemes,
// wide and at a phone's width, in Portuguese and then in English.
TEST_F(LookTest, DialogsAndSheetsStayInsideTheWindowWithReadableText) {
  signInAs("carla@acme.demo");
  // The console's lists, as the dialogs opened from its tabs find them.
  auto& console = ui::StateScope::read<ManagementProvider>(app->shell()->navigator().top()->page());
  test::await(console.fetchEmployees());
  test::await(console.fetchVideos());
  test::await(console.fetchDepartmentsAndRegions());
  for (const char* code : {"pt", "en"}) {
    test::await(ui::StateScope::read<LanguageProvider>(*app).setLanguage(code));
    lookAtEveryModal(code == std::string("en") ? "en-" : "");
  }
  setDark(true);
  expectNoFaults();
}

TEST_F(LookTest, SignedOutPagesStayInsideTheWindowWithTheirIconsAndReadableText) {
  signInAs(std::nullopt);
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  const Pages pages = {{"login", nullptr},
                       {"register", [config] { return std::make_unique<RegisterScreen>(config); }},
                       {"onboarding", [config] { return std::make_unique<OnboardingScreen>(config); }},
                       {"sso", [] {
                          return std::make_unique<SsoWebViewScreen>("https://sso.acme.demo/saml/login", "company-acme",
                                                                    "carla@acme.demo", "Acme Academy");
                        }}};
  lookAtEveryWidth(pages);
  expectNoFaults();
}

TEST_F(LookTest, SocialPagesStayInsideTheWindowWithTheirIconsAndReadableText) {
  signInAs("ana@quorlen.demo");
  const AppConfig social = sl().get<services::AuthService>()->configNotifier().value();
  lookAtEveryWidth({{"feed", nullptr},
                    {"profile-ana", [social] { return std::make_unique<ProfileScreen>(social, "social-user"); }},
                    {"edit-profile", [] { return std::make_unique<EditProfileScreen>(); }},
                    {"privacy", [] { return std::make_unique<PrivacyScreen>(); }},
                    {"help", [] { return std::make_unique<HelpSupportScreen>(); }}});
  expectNoFaults();
}

TEST_F(LookTest, ConsoleTabsStayInsideTheWindowWithTheirIconsAndReadableText) {
  signInAs("carla@acme.demo");
  ready_ = [this] { return noSpinnerTurns(); };
  for (const char* tab : {"tabSkillGap", "tabBilling", "tabEmployees", "tabContent", "tabTracks", "tabOjt", "tabNudges",
                          "tabBranding", "tabSecurity"}) {
    look(std::string("console-") + tab, [tab] { return std::make_unique<ManagementScreen>(tab); });
  }
  // The compliance tab's three views, each chosen from its bar.
  look(
      "console-tabCompliance", [] { return std::make_unique<ManagementScreen>("tabCompliance"); },
      [this] {
        return subTabViews<UnifiedComplianceTab>({"", "-view1", "-view2"}, &UnifiedComplianceTab::select,
                                                 "no compliance tab");
      });
  ready_ = nullptr;
  const Pages creation = {
      {"upload", [this] { return std::make_unique<UploadScreen>(clock); }},
      {"batch-upload", [] { return std::make_unique<BatchUploadScreen>(); }},
      {"content-factory", [] { return std::make_unique<ContentFactoryScreen>(); }},
      {"ai-curator", [] { return std::make_unique<AiCuratorDashboardScreen>(); }},
      {"reward-approvals", [] { return std::make_unique<ManagerRewardApprovalsScreen>(); }},
      {"ai-draft-quiz",
       [this] {
         // The quiz's tab; the draft without one shows the first.
         auto page = test::draftReviewPage(true, app->shell()->navigator());
         static_cast<AiDraftEditScreen&>(*page).tabs().set_current_page(1);
         return page;
       }},
      {"ai-draft-bare", [this] { return test::draftReviewPage(false, app->shell()->navigator()); }}};
  for (const auto& [name, make] : creation) look(name, make);
  // The narrow console has a table of tabs of its own, shown one by one.
  setSize(kNarrow);
  look(
      "console", [] { return std::make_unique<ManagementScreen>(); }, [this] { return narrowConsoleTabs(); });
  for (const auto& [name, make] : creation) look(name, make);
  setSize(kPhone);
  fits(
      "console", [] { return std::make_unique<ManagementScreen>(); }, [this] { return narrowConsoleTabs(); });
  for (const auto& [name, make] : creation) fits(name, make);
  // The manager's own learning, whose history is empty.
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  fits("manager-learning-hub", [config] { return std::make_unique<MyLearningHubScreen>(config, 1); });
  // The factory's editor, once a document's script has come back.
  auto& factory = ui::StateScope::read<ContentFactoryProvider>(*app);
  if (!test::await(factory.uploadAndGenerateScript("JVBERi0xLjQK", "application/pdf")))
    faults_.push_back("no script for the factory's editor");
  const Make editor = [] { return std::make_unique<ContentFactoryScreen>(); };
  fits("content-factory-script", editor);
  setSize(kWide);
  look("content-factory-script", editor);
  factory.reset();
  expectNoFaults();
}

// The dialogs the console's pages build themselves, over those pages.
TEST_F(LookTest, ConsolePagesOwnDialogsStayInsideTheWindowWithReadableText) {
  signInAs("carla@acme.demo");
  lookAtPagesDialog(
      "reward-reject", [] { return std::make_unique<ManagerRewardApprovalsScreen>(); },
      [](Gtk::Widget& page) { static_cast<ManagerRewardApprovalsScreen&>(page).showRejectDialog("order-1"); });
  lookAtPagesDialog(
      "draft-reject", [] { return std::make_unique<AiCuratorDashboardScreen>(); },
      [](Gtk::Widget& page) {
        static_cast<AiCuratorDashboardScreen&>(page).showRejectDialog(
            "draft-1", "Procedimento de bloqueio e etiquetagem (LOTO) na linha de envase");
      });
  // A video's editor and its removal, from the content tab's list.
  for (const char* action : {"edit", "delete"}) {
    lookAtPagesDialog(
        std::string("video-") + action, [] { return std::make_unique<ManagementScreen>("tabContent"); },
        [this, action](Gtk::Widget&) {
          auto listed = [](VideosTab& tab) { return !tab.listed().empty(); };
          if (VideosTab* tab = waitForShown<VideosTab>("videos listed", listed))
            tab->act(action, tab->listed().front());
        },
        {kWide});
  }
  lookAtPagesDialog(
      "track-delete", [] { return std::make_unique<ManagementScreen>("tabTracks"); },
      [this](Gtk::Widget&) {
        TracksTab* tab = waitForShown<TracksTab>("tracks tab");
        if (!tab) return;
        tab->confirmDelete(
            TrackModel::fromJson({{"_id", "track-integracao"}, {"title", "Integração de Novos Colaboradores"}}));
      },
      {kWide});
  // A report's two confirmations, from the moderation tab's first card, in
  // Portuguese and in English.
  auto& language = ui::StateScope::read<LanguageProvider>(*app);
  for (const char* code : {"pt", "en"}) {
    test::await(language.setLanguage(code));
    using Text = AppLocalizations::Text;
    for (const auto& [name, action] : {std::pair{"ignore", Text::modrIgnore}, std::pair{"remove", Text::modrRemove}}) {
      lookAtPagesDialog(
          std::string(code) + "-report-" + name, [] { return std::make_unique<ManagementScreen>("tabModeration"); },
          [this, action = action](Gtk::Widget&) {
            // The video reports are the unified tab's second page.
            if (auto* unified = waitForShown<UnifiedModerationTab>("moderation tab")) unified->select(1);
            ModerationTab* tab = waitForShown<ModerationTab>("video reports");
            if (!tab) return;
            const std::string text = ConsoleLanguage::of(*tab).text(action);
            auto named = [text](Gtk::Button& shown) { return shown.get_accessible()->get_name() == text; };
            Gtk::Button* button = nullptr;
            test::pumpUntil([&] { return (button = buttonWhere(*tab, named)) != nullptr; });
            if (!button) return faults_.push_back("no report to act on: " + text);
            button->clicked();
          },
          {kWide});
    }
  }
  test::await(language.setLanguage("pt"));
  // An employee's removal, from the first row's menu.
  lookAtPagesDialog(
      "employee-remove", [] { return std::make_unique<ManagementScreen>("tabEmployees"); },
      [this](Gtk::Widget&) {
        EmployeesTab* tab = waitForShown<EmployeesTab>("employees listed", [](EmployeesTab& shown) {
          return shown.rowAt(0) != nullptr && !shown.refreshPending();
        });
        Gtk::Popover* menu = tab ? tab->rowAt(0)->menuButton().get_popover() : nullptr;
        Gtk::Button* remove =
            menu ? buttonWhere(*menu, [](Gtk::Button& item) { return item.get_name() == "remove"; }) : nullptr;
        if (!remove) return faults_.push_back("no removal in an employee's menu");
        remove->clicked();
      },
      {kWide});
  // A record of the audit trail, from the compliance tab's third view, which
  // only the wide console has.
  lookAtPagesDialog(
      "audit-record", [] { return std::make_unique<ManagementScreen>("tabCompliance"); },
      [this](Gtk::Widget&) {
        UnifiedComplianceTab* tab = waitForShown<UnifiedComplianceTab>("compliance tab");
        if (!tab) return;
        tab->select(2);
        Gtk::Button* record = nullptr;
        test::pumpUntil([&] { return (record = buttonHolding(*tab, "audit-action")) != nullptr; });
        if (!record) return faults_.push_back("no audit record");
        record->clicked();
      },
      {kWide});
  expectNoFaults();
}

// The player's covers are dark in either scheme: a locked video's, and the
// quiz's veil, whose options read with the one chosen filled.
TEST_F(LookTest, PlayerCoversReadInBothSchemes) {
  signInAs("bruno@acme.demo");
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  // Pushed here: the lock's own way back beside the navigator's is what the
  // page asks for.
  VideoFeedScreen::Params params{config};
  params.initialVideos = {VideoModel::fromJson({{"public_id", "demo-acme-2"},
                                                {"url", "http://127.0.0.1:1/demo-acme-2.mp4"},
                                                {"titulo", "Técnicas de vendas consultivas"},
                                                {"isLocked", true}})};
  VideoFeedScreen::Environment environment;
  environment.clock = &clock;
  app->shell()->navigator().push(std::make_unique<VideoFeedScreen>(params, environment),
                                 ui::RouteSettings{"locked-video", {}});
  look("locked-video", nullptr);
  app->shell()->navigator().pop();
  settle();
  // An attention check over the clip as it reaches it: a question, then a
  // presence check.
  for (WindowSize size : {kWide, kPhone}) {
    setSize(size);
    for (const char* id : {"demo-acme-1", "demo-acme-2"}) {
      params.initialVideos = {VideoModel::fromJson({{"public_id", id},
                                                    {"url", std::string("http://127.0.0.1:1/") + id + ".mp4"},
                                                    {"titulo", "Segurança no trabalho"},
                                                    {"requiresPoa", true}})};
      app->shell()->navigator().push(std::make_unique<VideoFeedScreen>(params, environment),
                                     ui::RouteSettings{"attention", {}});
      settle();
      VideoPlayerItem* item = nullptr;
      test::pumpUntil([&] {
        item = findMapped<VideoPlayerItem>(window);
        return item && item->isInitialized() && item->player();
      });
      auto* player = item ? dynamic_cast<media::FakeMediaPlayer*>(item->player().get()) : nullptr;
      if (!player) {
        faults_.push_back(std::string("no player for ") + id);
      } else {
        player->emitDuration(std::chrono::seconds(60));
        player->emitPlaying(true);
        for (int second = 1; second <= 60 && !item->attentionPopup(); ++second) {
          clock.advance(std::chrono::seconds(1));
          player->emitPosition(std::chrono::seconds(second));
          settle();
        }
        if (!item->attentionPopup()) faults_.push_back(std::string("no attention check on ") + id);
        look(std::string("attention-") + id + (size.width == kPhone.width ? "-phone" : ""), nullptr);
      }
      app->shell()->navigator().pop();
      settle();
    }
  }
  setSize(kWide);
  QuizGate* gate = nullptr;
  ready_ = [&] { return gate && gate->showing() && !gate->loading(); };
  for (WindowSize size : {kWide, kPhone}) {
    setSize(size);
    look(
        "quiz",
        [&] {
          auto made = std::make_unique<QuizGate>("demo-acme-1", true, QuizGate::Hooks{});
          gate = made.get();
          gate->trigger();
          return made;
        },
        [&] {
          return std::vector<View>{View{}, View{"-chosen", [&] {
                                                  if (Gtk::Button* option = gate ? gate->optionButton(0, 1) : nullptr)
                                                    option->clicked();
                                                  else
                                                    faults_.push_back("no quiz option");
                                                }}};
        });
  }
  expectNoFaults();
}

// A long text typed into a field at full width does not hold the window that
// wide afterwards: the field wraps it anew at the width it is given.
TEST_F(LookTest, LongTextsInFieldsLetTheWindowNarrow) {
  signInAs("carla@acme.demo");
  std::string paragraph;
  for (int sentence = 0; sentence < 12; ++sentence)
    paragraph += "Antes de liberar a máquina, confirme o bloqueio de cada fonte de energia. ";
  auto typedInto = [&](const std::string& name) {
    std::vector<Gtk::TextView*> fields;
    allMapped(app->shell()->navigator().top()->page(), fields);
    if (fields.empty()) faults_.push_back(name + ": no text field");
    for (Gtk::TextView* field : fields) field->get_buffer()->set_text(paragraph);
    settle();
    if (!waitForPaintedFrame(window)) faults_.push_back(name + ": never painted");
    setSize(kPhone);
    std::vector<std::string> parts;
    widerThan(window, kPhone.width, parts);
    for (const std::string& part : parts) faults_.push_back(name + ": " + part);
  };
  const Pages pages = {{"ai-chat", [] { return std::make_unique<AiChatScreen>(); }},
                       {"edit-profile", [] { return std::make_unique<EditProfileScreen>(); }}};
  for (const auto& [name, make] : pages) {
    setSize(kWide);
    app->shell()->navigator().push(make(), ui::RouteSettings{name, {}});
    settle();
    typedInto(name);
    app->shell()->navigator().pop();
    settle();
  }
  // A draft's transcript, opened from the curator's list.
  setSize(kWide);
  app->shell()->navigator().push(std::make_unique<AiCuratorDashboardScreen>(), ui::RouteSettings{"ai-curator", {}});
  auto* curator = findMapped<AiCuratorDashboardScreen>(window);
  ASSERT_TRUE(curator);
  ASSERT_TRUE(test::pumpUntil([&] { return !curator->cards().empty(); }));
  curator->openDraftDetail(curator->cards().front().draft);
  settle();
  typedInto("draft-edit");
  expectNoFaults();
}

// English texts run longer than Portuguese ones in places: the console and
// the learner's pages still fit a phone's width and read whole or on hover.
TEST_F(LookTest, EnglishPagesFitAPhone) {
  signInAs("carla@acme.demo");
  test::await(ui::StateScope::read<LanguageProvider>(*app).setLanguage("en"));
  untranslatedForms_ = test::untranslatedForms(Locale("en"));
  settle();
  setSize(kPhone);
  fits(
      "en-console", [] { return std::make_unique<ManagementScreen>(); }, [this] { return narrowConsoleTabs(); });
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  fits("en-learning-hub", [config] { return std::make_unique<MyLearningHubScreen>(config, 0); });
  fits("en-catalog", [] { return std::make_unique<CatalogScreen>(); });
  fits("en-upload", [this] { return std::make_unique<UploadScreen>(clock); });
  fits("en-batch-upload", [] { return std::make_unique<BatchUploadScreen>(); });
  fits("en-content-factory", [] { return std::make_unique<ContentFactoryScreen>(); });
  fits("en-ai-curator", [] { return std::make_unique<AiCuratorDashboardScreen>(); });
  fits("en-ai-draft", [this] { return test::draftReviewPage(true, app->shell()->navigator()); });
  fits("en-reward-approvals", [] { return std::make_unique<ManagerRewardApprovalsScreen>(); });
  expectNoFaults();
}

TEST_F(LookTest, EnglishSignedOutPagesFitAPhone) {
  signInAs(std::nullopt);
  test::await(ui::StateScope::read<LanguageProvider>(*app).setLanguage("en"));
  untranslatedForms_ = test::untranslatedForms(Locale("en"));
  settle();
  setSize(kPhone);
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  fits("en-login", nullptr);
  fits("en-register", [config] { return std::make_unique<RegisterScreen>(config); });
  fits("en-onboarding", [config] { return std::make_unique<OnboardingScreen>(config); });
  expectNoFaults();
}

TEST_F(LookTest, EnglishSocialPagesFitAPhone) {
  signInAs("ana@quorlen.demo");
  test::await(ui::StateScope::read<LanguageProvider>(*app).setLanguage("en"));
  untranslatedForms_ = test::untranslatedForms(Locale("en"));
  settle();
  setSize(kPhone);
  const AppConfig social = sl().get<services::AuthService>()->configNotifier().value();
  fits("en-profile", [social] { return std::make_unique<ProfileScreen>(social, "social-user"); });
  fits("en-edit-profile", [] { return std::make_unique<EditProfileScreen>(); });
  fits("en-privacy", [] { return std::make_unique<PrivacyScreen>(); });
  fits("en-help", [] { return std::make_unique<HelpSupportScreen>(); });
  fits("en-offline-library", [] { return std::make_unique<OfflineLibraryScreen>(); });
  expectNoFaults();
}

TEST_F(LookTest, EnglishLearnerPagesFitAPhone) {
  signInAs("bruno@acme.demo");
  test::await(ui::StateScope::read<LanguageProvider>(*app).setLanguage("en"));
  untranslatedForms_ = test::untranslatedForms(Locale("en"));
  settle();
  setSize(kPhone);
  fits("en-dashboard", nullptr);
  fits("en-ranking", [] { return std::make_unique<RankingScreen>(); });
  fits("en-track-timeline", [] { return std::make_unique<TrackTimelineScreen>("track-integracao"); });
  fits("en-micro-challenge", [] { return std::make_unique<MicroChallengeScreen>(); });
  fits("en-notifications", [this] {
    return std::make_unique<NotificationsScreen>(sl().get<services::AuthService>()->configNotifier().value(), clock);
  });
  fits("en-ai-chat", [] { return std::make_unique<AiChatScreen>(); });
  fits("en-search", [] { return searchPage("como"); });
  fits("en-field-tip", [this] { return fieldTipRecorder(); });
  expectNoFaults();
}

// The shop's tabs of a company that sells through its videos, for its
// manager, who reads the program in English: the wide console's commerce
// tab with its sales and its catalogue, and the narrow console's own two.
TEST_F(LookTest, ShopConsoleTabsStayInsideTheWindowWithReadableText) {
  signInAs("otavio@chefclub.demo");
  untranslatedForms_ = test::untranslatedForms(Locale("en"));
  ready_ = [this] { return noSpinnerTurns(); };
  look(
      "shop-console-tabCommerce", [] { return std::make_unique<ManagementScreen>("tabCommerce"); },
      [this] {
        return subTabViews<UnifiedCommerceTab>({"-sales", "-catalog"}, &UnifiedCommerceTab::selectTab,
                                               "no commerce tab");
      });
  setSize(kNarrow);
  look(
      "shop-console", [] { return std::make_unique<ManagementScreen>(); }, [this] { return narrowConsoleTabs(); });
  setSize(kPhone);
  fits(
      "shop-console", [] { return std::make_unique<ManagementScreen>(); }, [this] { return narrowConsoleTabs(); });
  expectNoFaults();
}

TEST_F(LookTest, OperatorsHealthStaysInsideTheWindowWithItsIconsAndReadableText) {
  signInAs("admin@quorlen.demo");
  // Each tab shows its report or its companies' cards, laid out.
  ready_ = [this] {
    ui::Navigator& navigator = app->shell()->navigator();
    if (!navigator.top()) return false;
    std::vector<HealthTab*> healths;
    std::vector<CompaniesUsageTab*> lists;
    allMapped(navigator.top()->page(), healths);
    allMapped(navigator.top()->page(), lists);
    for (HealthTab* health : healths)
      if (health->state() != HealthTab::State::Report) return false;
    for (CompaniesUsageTab* list : lists) {
      CompanyUsageCard* card = list->state() == CompaniesUsageTab::State::List ? list->cardAt(0) : nullptr;
      if (!card || !card->get_mapped() || card->get_allocated_width() <= 1) return false;
    }
    return !healths.empty() || !lists.empty();
  };
  look("operators-health", nullptr);
  look("operators-tabCompanies", [] { return std::make_unique<ManagementScreen>("tabCompanies"); });
  setSize(kNarrow);
  look("operators", nullptr, [this] { return narrowConsoleTabs(); });
  setSize(kPhone);
  fits("operators", nullptr, [this] { return narrowConsoleTabs(); });
  expectNoFaults();
}

// A company's audit trail, opened from the operators' list of companies, and
// one of its records over it.
TEST_F(LookTest, OperatorsAuditTrailStaysInsideTheWindowWithReadableText) {
  signInAs("admin@quorlen.demo");
  for (WindowSize size : {kWide, kPhone}) {
    setSize(size);
    app->shell()->navigator().push(std::make_unique<ManagementScreen>("tabCompanies"),
                                   ui::RouteSettings{"operators", {}});
    settle();
    // The narrow console opens on its table of tabs.
    if (ManagementScreen* console = shownConsole(); console && console->isMobile()) {
      const std::vector<std::string> keys = console->narrowTabKeys();
      const auto key = std::find(keys.begin(), keys.end(), "tabCompanies");
      Gtk::Button* tab = nullptr;
      test::pumpUntil([&] {
        tab = key == keys.end() ? nullptr : shownConsole()->narrowTab(int(key - keys.begin()));
        return tab != nullptr;
      });
      if (tab) tab->clicked();
    }
    auto listed = [](CompaniesUsageTab& tab) { return tab.state() == CompaniesUsageTab::State::List; };
    CompaniesUsageTab* companies = waitForShown<CompaniesUsageTab>("list of companies", listed);
    if (!companies) continue;
    for (bool dark : {true, false}) {
      setDark(dark);
      ui::OverlayHost* host = ui::OverlayHost::of(*companies);
      companies->openAudit(0);
      Gtk::Button* record = nullptr;
      test::pumpUntil([&] {
        return companies->auditDialog() && (record = buttonHolding(*companies->auditDialog(), "audit-action"));
      });
      if (!record) {
        faults_.push_back("no audit record in the company's trail");
        continue;
      }
      lookAtModal({"company-audit-record", [record](Gtk::Widget&) -> std::shared_ptr<ui::ResultSlot> {
                     record->clicked();
                     return nullptr;
                   }});
      test::closeTopModal(*host, nullptr);
      settle();
      lookAtModal({"company-audit", [companies](Gtk::Widget&) -> std::shared_ptr<ui::ResultSlot> {
                     companies->openAudit(0);
                     return nullptr;
                   }});
    }
    app->shell()->navigator().pop();
    settle();
  }
  expectNoFaults();
}

// The player's control bar, the tutor's button and the side column share the
// bottom-right corner of the feed: in every language, wide and narrow, the
// bar's controls stay inside the window and the three do not cover each other.
TEST_F(LookTest, PlayerBarTutorButtonAndSideColumnKeepApartInEveryLanguage) {
  signInAs("bruno@acme.demo");
  const AppConfig config = sl().get<services::AuthService>()->configNotifier().value();
  // On the fake clock the playing clip's controls never hide on their own,
  // however long the checks take on a busy machine.
  VideoFeedScreen::Environment environment;
  environment.clock = &clock;
  app->shell()->navigator().push(std::make_unique<VideoFeedScreen>(VideoFeedScreen::Params{config}, environment),
                                 ui::RouteSettings{"feed", {}});
  auto& language = ui::StateScope::read<LanguageProvider>(*app);
  for (const char* code : {"pt", "en", "es", "fr"}) {
    test::await(language.setLanguage(code));
    for (WindowSize size : {kWide, kNarrow}) {
      setSize(size);
      const std::string where = std::string(code) + " " + std::to_string(size.width) + ": ";
      auto* feed = findMapped<VideoFeedScreen>(window);
      auto* surface = feed ? findMapped<media::VideoSurface>(*feed) : nullptr;
      auto* side = feed ? findMapped<PlayerSideColumn>(*feed) : nullptr;
      if (!feed || !surface || !side) {
        faults_.push_back(where + "no feed with a video and its side column on screen");
        continue;
      }
      // As after the first frame: the fake player draws none.
      media::VideoControls& bar = surface->controls();
      settle();
      ASSERT_TRUE(waitForPaintedFrame(window));
      renderPng(window, std::string("player-bar-") + code + (size.width == kNarrow.width ? "-narrow" : ""), size);
      std::vector<std::pair<std::string, Gtk::Widget*>> controls = {
          {"play", &bar.playButton()},        {"seek", &bar.seekBar()},
          {"position", &bar.positionLabel()}, {"duration", &bar.durationLabel()},
          {"volume", &bar.volumeButton()},    {"full screen", &bar.fullscreenButton()}};
      for (const auto& [name, control] : controls) {
        if (!control->get_mapped()) continue;
        const Rect box = boxIn(*control, window);
        if (box.x < 0 || box.y < 0 || box.x + box.width > size.width || box.y + box.height > size.height)
          faults_.push_back(where + name + " outside the window " + describeBox(box));
        if (control->get_accessible()->get_name().empty()) faults_.push_back(where + name + " has no name");
      }
      if (!bar.fullscreenButton().get_mapped()) faults_.push_back(where + "no full-screen button");
      const Rect tutor = boxIn(feed->tutorButton(), window);
      const Rect column = boxIn(*side, window);
      const Rect strip = boxIn(bar, window);
      if (!feed->tutorButton().get_mapped()) faults_.push_back(where + "no tutor button");
      if (overlap(tutor, strip))
        faults_.push_back(where + "the tutor button " + describeBox(tutor) + " covers the bar " + describeBox(strip));
      if (overlap(tutor, column))
        faults_.push_back(where + "the tutor button " + describeBox(tutor) + " covers the side column " +
                          describeBox(column));
      if (overlap(column, strip))
        faults_.push_back(where + "the side column " + describeBox(column) + " covers the bar " + describeBox(strip));
      // The chips are not squeezed beside the actions: their row shows them
      // all, or takes a line of the feed's full width and scrolls; the
      // feeds' own chips, first in the row, show whole.
      FeedChipsBar& chips = feed->chipsBar();
      const Rect shelf = boxIn(chips, window);
      if (shelf.width < std::min(chips.wholeRowWidth(), feed->get_allocated_width()))
        faults_.push_back(where + "the chips' row " + describeBox(shelf) + " is squeezed to less than its " +
                          std::to_string(chips.wholeRowWidth()) + " px");
      if (chips.chips().empty()) faults_.push_back(where + "no chips");
      for (const FeedChipsBar::Chip& chip : chips.chips()) {
        Gtk::Button* button = chips.chipButton(chip.name, chip.isFeed);
        const Rect box = button ? boxIn(*button, window) : Rect{};
        if (chip.isFeed && (!button || box.x < shelf.x || box.x + box.width > shelf.x + shelf.width))
          faults_.push_back(where + "the chip \"" + chip.name + "\" " + describeBox(box) + " is cut by its row " +
                            describeBox(shelf));
      }
    }
  }
  // The tutor's button reads over any picture in both schemes: a round,
  // opaque-enough disc with a light icon, like the player's other buttons.
  for (bool dark : {true, false}) {
    setDark(dark);
    settle();
    const std::string where = dark ? "dark: " : "light: ";
    auto* feed = findMapped<VideoFeedScreen>(window);
    if (!feed || !feed->tutorButton().get_mapped()) {
      faults_.push_back(where + "no tutor button");
      continue;
    }
    Gtk::Button& tutor = feed->tutorButton();
    const int width = tutor.get_allocated_width(), height = tutor.get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    gtk_widget_draw(GTK_WIDGET(tutor.gobj()), Cairo::Context::create(surface)->cobj());
    surface->flush();
    auto pixel = [&](int x, int y) {
      const unsigned char* at = surface->get_data() + y * surface->get_stride() + x * 4;
      // Premultiplied: over black, as over a dark video.
      return Rgba{at[2] / 255.0, at[1] / 255.0, at[0] / 255.0, at[3] / 255.0};
    };
    if (pixel(1, 1).a > 0.15) faults_.push_back(where + "the tutor button's corner is painted: not round");
    // Just inside the disc's top edge, and the lightest pixel of the icon.
    const Rgba disc = pixel(width / 2, 4);
    if (disc.a < 0.5) faults_.push_back(where + "the tutor button has no disc of its own");
    Rgba icon = disc;
    for (int y = height / 4; y < height * 3 / 4; ++y) {
      for (int x = width / 4; x < width * 3 / 4; ++x) {
        const Rgba at = pixel(x, y);
        if (luminance(at) > luminance(icon)) icon = at;
      }
    }
    if (contrast(Rgba{icon.r, icon.g, icon.b, 1}, Rgba{disc.r, disc.g, disc.b, 1}) < 3.0)
      faults_.push_back(where + "the tutor button's icon does not read on its disc");
  }
  expectNoFaults();
}

// Every icon the program names exists in the icon theme it runs with.
TEST(IconNamesTest, EveryIconNameInTheSourcesIsInTheIconTheme) {
  auto theme = Gtk::IconTheme::get_default();
  std::set<std::string> missing;
  std::set<std::string> usedIcons;
  size_t seen = 0;
  for (const char* folder : {"app", "platform", "launcher"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::sourceDir() / folder)) {
      if (!entry.is_regular_file() || (entry.path().extension() != ".cc" && entry.path().extension() != ".h")) {
        continue;
      }
      std::ifstream file(entry.path());
      std::stringstream text;
      text << file.rdbuf();
      const std::string source = text.str();
      // Every string literal that ends in "-symbolic" names an icon.
      for (size_t end = source.find("-symbolic\""); end != std::string::npos;
           end = source.find("-symbolic\"", end + 1)) {
        const size_t open = source.rfind('"', end);
        if (open == std::string::npos) continue;
        const std::string icon = source.substr(open + 1, end + 9 - open - 1);
        if (icon.empty() ||
            icon.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                std::string::npos) {
          continue;
        }
        ++seen;
        usedIcons.insert(icon + " (" + entry.path().filename().string() + ")");
        if (!theme->has_icon(icon)) missing.insert(icon + " (" + entry.path().filename().string() + ")");
      }
    }
  }
  EXPECT_GT(seen, 50u);
  // The theme's question mark is a diamond with "?", which reads as the
  // replacement character of a broken text: no control uses it.
  for (const std::string& used : usedIcons) {
    if (used.starts_with("dialog-question-symbolic ")) missing.insert("reads as a broken character: " + used);
  }
  std::string list;
  for (const auto& m : missing) list += m + "\n";
  EXPECT_TRUE(missing.empty()) << list;
}

}  // namespace
}  // namespace quorlen::app
