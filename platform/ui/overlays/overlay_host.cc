#include "platform/ui/overlays/overlay_host.h"

#include <algorithm>
#include <unordered_map>

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "platform/async/error_hook.h"
#include "platform/log/log.h"
#include "platform/ui/overlays/modal_frame.h"

namespace quorlen::ui {
namespace {
constexpr const char* kOverlayHostKey = "quorlen-overlay-host";
// Below this width a dialog's frame gives up most of its margin.
constexpr int kNarrowWidth = 600;

// Each host's handler on its window's key presses, and that window.
struct WindowKeys {
  const Gtk::Window* window = nullptr;
  sigc::connection connection;
};
std::unordered_map<const OverlayHost*, WindowKeys>& windowKeys() {
  static std::unordered_map<const OverlayHost*, WindowKeys> connections;
  return connections;
}

// A modal whose focused control turned insensitive (a sheet while its
// request ran) leaves the window without focus: Escape then never passes
// through the host. So the host also listens on its window, after the
// window's own handling: a focused widget that uses the key keeps it.
void listenToWindowKeys(OverlayHost& host, Gtk::Window& window) {
  WindowKeys& keys = windowKeys()[&host];
  if (keys.window == &window && keys.connection.connected()) return;
  keys.connection.disconnect();
  keys.window = &window;
  keys.connection = window.signal_key_press_event().connect(
      [&host](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape || host.modalCount() == 0) return false;
        host.dismissTop();
        return true;
      },
      true);
}

}  // namespace

struct OverlayHost::Modal {
  std::shared_ptr<ResultSlot> slot;
  ModalOptions options;
  Gtk::EventBox scrim;
  ModalFrame frame;
  std::unique_ptr<Gtk::Widget> content;
  bool dismissalRefused = false;
  bool dismissible() const { return options.barrierDismissible && !dismissalRefused; }
  // Where focus returns when the modal closes (weak pointer).
  GtkWidget* previousFocus = nullptr;

  ~Modal() {
    if (previousFocus)
      g_object_remove_weak_pointer(G_OBJECT(previousFocus), reinterpret_cast<gpointer*>(&previousFocus));
    if (content) frame.remove();
  }
};

OverlayHost::OverlayHost() : self_(*this, kOverlayHostKey, this) {}

OverlayHost::~OverlayHost() {
  if (auto it = windowKeys().find(this); it != windowKeys().end()) {
    it->second.connection.disconnect();
    windowKeys().erase(it);
  }
  discardModals();
  buryIdle_.disconnect();
  narrowIdle_.disconnect();
  closed_.clear();
}

void OverlayHost::discardModals() {
  while (!modals_.empty()) {
    auto modal = std::move(modals_.back());
    modals_.pop_back();
    modal->slot->setCloseHook(nullptr);
    ResultSlot::completeLater(modal->slot);
    Gtk::Container::remove(modal->scrim);
  }
}

void OverlayHost::setContent(Gtk::Widget& content) {
  if (get_child()) remove();
  add(content);
}

void OverlayHost::addTopLayer(Gtk::Widget& layer) {
  add_overlay(layer);
  topLayers_.push_back(&layer);
}

void OverlayHost::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  // Restyled after this layout, not inside it.
  const bool narrow = allocation.get_width() < kNarrowWidth;
  if (narrow == get_style_context()->has_class("narrow-host") || narrowIdle_.connected()) return;
  narrowIdle_ = Glib::signal_idle().connect([this] {
    const bool now = get_allocated_width() < kNarrowWidth;
    if (now) {
      get_style_context()->add_class("narrow-host");
    } else {
      get_style_context()->remove_class("narrow-host");
    }
    return false;
  });
}

std::shared_ptr<ResultSlot> OverlayHost::present(const Builder& build, ModalOptions options) {
  auto modal = std::make_unique<Modal>();
  modal->slot = std::make_shared<ResultSlot>();
  modal->options = options;
  try {
    modal->content = build(modal->slot);
  } catch (...) {
    async::reportUnhandled(std::current_exception(), "modal builder");
  }
  if (!modal->content || modal->slot->done()) {
    modal->slot->complete(std::any());
    return modal->slot;
  }

  const bool bottom = options.placement == ModalPlacement::Bottom;
  modal->frame.get_style_context()->add_class(bottom ? "bottom-sheet" : "dialog");
  if (options.transparentBackground) modal->frame.get_style_context()->add_class("transparent");
  modal->frame.set_halign(bottom ? Gtk::ALIGN_FILL : Gtk::ALIGN_CENTER);
  modal->frame.set_valign(bottom ? Gtk::ALIGN_END : Gtk::ALIGN_CENTER);
  if (!bottom) modal->frame.set_size_request(280, -1);
  // Clicks inside the content must not reach the scrim.
  modal->frame.signal_button_press_event().connect([](GdkEventButton*) { return true; }, false);
  modal->frame.add(*modal->content);

  modal->scrim.get_style_context()->add_class("scrim");
  modal->scrim.add_events(Gdk::BUTTON_PRESS_MASK);
  modal->frame.add_events(Gdk::BUTTON_PRESS_MASK);
  modal->scrim.signal_button_press_event().connect([this, raw = modal.get()](GdkEventButton* event) {
    if (event->type == GDK_BUTTON_PRESS && event->button == 1 && raw->dismissible() && !modals_.empty() &&
        modals_.back().get() == raw) {
      raw->slot->complete(std::any());
    }
    return true;
  });
  modal->scrim.add(modal->frame);
  // Content its builder showed keeps what it hid (an error line until one is
  // needed); content left hidden is shown whole.
  if (!modal->content->get_visible()) modal->content->show_all();
  modal->frame.show();
  modal->scrim.show();

  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    listenToWindowKeys(*this, *window);
    if (Gtk::Widget* focus = window->get_focus()) {
      modal->previousFocus = focus->gobj();
      g_object_add_weak_pointer(G_OBJECT(modal->previousFocus), reinterpret_cast<gpointer*>(&modal->previousFocus));
    }
  }

  add_overlay(modal->scrim);
  for (Gtk::Widget* layer : topLayers_) reorder_overlay(*layer, -1);

  modal->slot->setCloseHook([this, raw = modal.get()] { close(raw); });
  auto slot = modal->slot;
  Modal* raw = modal.get();
  modals_.push_back(std::move(modal));
  // Focus moves into the modal so that keys (Escape included) reach it and
  // nothing under the scrim stays focused; a modal without focusable
  // content takes the focus itself.
  if (WidgetTree::isAnchored(*this) && !raw->scrim.child_focus(Gtk::DIR_TAB_FORWARD)) {
    raw->frame.set_can_focus(true);
    raw->frame.grab_focus();
  }
  return slot;
}

std::shared_ptr<ResultSlot> OverlayHost::presentFrom(const Gtk::Widget& context, const Builder& build,
                                                     ModalOptions options) {
  if (OverlayHost* host = of(context)) return host->present(build, options);
  log::warning("Modal not shown: no overlay host above the widget");
  auto slot = std::make_shared<ResultSlot>();
  slot->complete(std::any());
  return slot;
}

void OverlayHost::close(Modal* modal) {
  auto it = std::find_if(modals_.begin(), modals_.end(), [&](const auto& m) { return m.get() == modal; });
  if (it == modals_.end()) return;
  const bool wasTop = std::next(it) == modals_.end();
  auto owned = std::move(*it);
  modals_.erase(it);
  Gtk::Container::remove(owned->scrim);
  if (wasTop) {
    if (owned->previousFocus && gtk_widget_is_drawable(owned->previousFocus)) {
      gtk_widget_grab_focus(owned->previousFocus);
    } else if (!modals_.empty()) {
      modals_.back()->scrim.child_focus(Gtk::DIR_TAB_FORWARD);
    }
  }
  // The content is usually closed from one of its own handlers.
  closed_.push_back(std::move(owned));
  if (!buryIdle_.connected()) buryIdle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &OverlayHost::buryDead));
}

bool OverlayHost::buryDead() {
  auto dead = std::move(closed_);
  closed_.clear();
  dead.clear();
  return !closed_.empty();
}

Gtk::Widget* OverlayHost::topContent() const { return modals_.empty() ? nullptr : modals_.back()->content.get(); }

Gtk::Widget* OverlayHost::topScrim() const { return modals_.empty() ? nullptr : &modals_.back()->scrim; }

bool OverlayHost::dismissTop() {
  if (modals_.empty() || !modals_.back()->dismissible()) return false;
  auto slot = modals_.back()->slot;
  slot->complete(std::any());
  return true;
}

bool OverlayHost::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape && !modals_.empty()) {
    dismissTop();
    // Escape never reaches the page under a modal.
    return true;
  }
  return Gtk::Overlay::on_key_press_event(event);
}

bool OverlayHost::on_focus(Gtk::DirectionType direction) {
  if (!modals_.empty()) return modals_.back()->scrim.child_focus(direction);
  return Gtk::Overlay::on_focus(direction);
}

void OverlayHost::refuseDismissal(const Gtk::Widget& content, bool refused) {
  OverlayHost* host = of(content);
  if (!host) return;
  for (const auto& modal : host->modals_) {
    if (&content == &modal->frame || content.is_ancestor(modal->frame)) modal->dismissalRefused = refused;
  }
}

OverlayHost* OverlayHost::of(const Gtk::Widget& widget) {
  return static_cast<OverlayHost*>(WidgetTree::find(widget, kOverlayHostKey));
}

}  // namespace quorlen::ui
