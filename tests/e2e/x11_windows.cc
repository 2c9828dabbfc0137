/*
 * Finds a process's windows by searching the window tree of the display named by DISPLAY, and asks
 * a window to close. Waiting is repeated searching: each pass opens its own connection, walks from
 * the root and filters by process id, class and title. When the display cannot be opened, a search
 * gives an empty list and a close request does nothing.
 */
#include "tests/e2e/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <thread>

namespace quorlen::test {
namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

long cardinalProperty(Display* d, Window w, const char* name) {
  // True asks only for an existing atom: if no client ever interned the name, no window can carry
  // the property.
  Atom atom = XInternAtom(d, name, True);
  if (atom == None) return -1;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1) {
    // Xlib hands format 32 items over as an array of long, even where long is 64 bits wide.
    value = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return value;
}

std::string windowTitle(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length is in 32-bit units, so 1024 allows up to 4096 bytes of title; count is in bytes for
  // this 8-bit text.
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

void walk(Display* d, Window w, const std::function<void(Window)>& visit) {
  visit(w);
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
  // A window manager may reparent a client into a frame, so the search goes below the root's
  // direct children.
  for (unsigned i = 0; i < count; ++i) walk(d, children[i], visit);
  if (children) XFree(children);
}

}  // namespace

std::vector<X11Window> windowsOfProcess(pid_t pid) {
  std::vector<X11Window> found;
  auto display = openDisplay();
  if (!display) return found;
  Display* d = display.get();
  walk(d, DefaultRootWindow(d), [&](Window w) {
    if (cardinalProperty(d, w, "_NET_WM_PID") != pid) return;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.c_class != InputOutput) return;
    // GTK's hidden leader window has no title; the main window does.
    std::string title = windowTitle(d, w);
    if (title.empty() || title == "com.example.quorlen") return;
    found.push_back({w, title, attrs.width, attrs.height, attrs.map_state == IsViewable});
  });
  return found;
}

std::optional<X11Window> waitForViewableWindow(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The first search happens even with a zero timeout.
  do {
    for (const auto& w : windowsOfProcess(pid)) {
      if (w.viewable) return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void requestClose(unsigned long window) {
  auto display = openDisplay();
  if (!display) return;
  Display* d = display.get();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the message to the client that created the window.
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

}  // namespace quorlen::test
