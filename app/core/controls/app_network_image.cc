#include "app/core/controls/app_network_image.h"
#include "app/core/controls/rounded_rectangle.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/general.h>
#include <glibmm/ustring.h>

#include "platform/async/glib_ptr.h"
#include "platform/async/offload.h"
#include "platform/async/task.h"
#include "platform/http/client.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

using Done = std::function<void(Glib::RefPtr<Gdk::Pixbuf>)>;

// The worker hands back a plain GdkPixbuf: glibmm wrappers are created on the
// main thread only.
using PixbufPtr = glib::ObjectPtr<GdkPixbuf>;

// Decoded pictures by address and size, most recently used first.
class PixbufCache {
 public:
  Glib::RefPtr<Gdk::Pixbuf> get(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return {};
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->pixbuf;
  }

  void put(const std::string& key, Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
    erase(key);
    std::size_t bytes = gdk_pixbuf_get_byte_length(pixbuf->gobj());
    if (bytes > limit_) return;
    entries_.push_front(Entry{key, std::move(pixbuf), bytes});
    index_.emplace(key, entries_.begin());
    bytes_ += bytes;
    trim();
  }

  void setLimit(std::size_t limit) {
    limit_ = limit;
    trim();
  }

  void clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
  }

  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string key;
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    std::size_t bytes;
  };

  void erase(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    // `key` may live in the entry itself: drop the index first.
    auto entry = it->second;
    index_.erase(it);
    bytes_ -= entry->bytes;
    entries_.erase(entry);
  }

  void trim() {
    while (bytes_ > limit_ && !entries_.empty()) erase(entries_.back().key);
  }

  std::list<Entry> entries_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
  std::size_t limit_ = AppNetworkImage::kCacheLimitBytes;
};

http::Client* clientOverride = nullptr;
PixbufCache& cache() {
  static auto* c = new PixbufCache();
  return *c;
}
// Widgets waiting on a fetch already in flight for the same address and size.
std::map<std::string, std::vector<Done>>& pending() {
  static auto* p = new std::map<std::string, std::vector<Done>>();
  return *p;
}
std::function<void()>& decodeHook() {
  static auto* hook = new std::function<void()>();
  return *hook;
}

http::Client& client() {
  if (clientOverride) return *clientOverride;
  // Never destroyed: a SoupSession torn down after main returns outlives the loop.
  // Six at a time to one host, as browsers load pictures: with libsoup's two,
  // two stalled thumbnails held every other picture of that host back until
  // their time limit.
  static auto* c = new http::Client(http::Client::defaultClock(), 6);
  return *c;
}

// The query of a presigned address is a credential; the log gets the rest.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

struct TargetSize {
  int width;
  int height;
};

// Scales at load so a huge picture never exists in memory at full size.
void onSizePrepared(GdkPixbufLoader* loader, int w, int h, gpointer data) {
  const auto* target = static_cast<const TargetSize*>(data);
  if (w <= 0 || h <= 0 || target->width <= 0 || target->height <= 0) return;
  double scale = std::max(double(target->width) / w, double(target->height) / h);
  gdk_pixbuf_loader_set_size(loader, std::max(target->width, int(std::ceil(w * scale))),
                             std::max(target->height, int(std::ceil(h * scale))));
}

// Runs on a worker thread: plain gdk-pixbuf, no glibmm.
PixbufPtr decodeCover(const std::string& bytes, int width, int height) {
  TargetSize target{width, height};
  auto loader = glib::ObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &target);
  glib::ErrorPtr error;
  bool ok =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), error.out());
  // Closed even after a failed write: a loader finalised unclosed warns.
  ok = gdk_pixbuf_loader_close(loader.get(), ok ? error.out() : nullptr) && ok;
  if (!ok) {
    std::string message = error ? error->message : "image data could not be decoded";
    throw std::runtime_error(message);
  }
  GdkPixbuf* full = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!full) throw std::runtime_error("no image decoded");
  int fullWidth = gdk_pixbuf_get_width(full);
  int fullHeight = gdk_pixbuf_get_height(full);
  if (width <= 0 || height <= 0) return PixbufPtr::ref(full);
  int x = std::max(0, (fullWidth - width) / 2);
  int y = std::max(0, (fullHeight - height) / 2);
  int w = std::min(width, fullWidth);
  int h = std::min(height, fullHeight);
  // A fresh buffer rather than a copy of a sub-pixbuf, which would keep the
  // row stride (and so the memory) of the uncropped picture.
  auto cover = PixbufPtr::adopt(gdk_pixbuf_new(gdk_pixbuf_get_colorspace(full), gdk_pixbuf_get_has_alpha(full),
                                               gdk_pixbuf_get_bits_per_sample(full), w, h));
  if (!cover) throw std::runtime_error("out of memory for a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  gdk_pixbuf_copy_area(full, x, y, w, h, cover.get(), 0, 0);
  return cover;
}

void finish(const std::string& key, Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  auto node = pending().extract(key);
  if (pixbuf) cache().put(key, pixbuf);
  if (node.empty()) return;
  for (auto& done : node.mapped()) done(pixbuf);
}

async::Task<void> fetch(std::string key, std::string url, int width, int height) {
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  try {
    http::Request request("GET", url);
    auto response = co_await client().send(std::move(request));
    if (!response.ok()) throw std::runtime_error("HTTP " + std::to_string(response.status()));
    auto decode = [bytes = response.body(), width, height, hook = decodeHook()] {
      if (hook) hook();
      return decodeCover(bytes, width, height);
    };
    PixbufPtr decoded = co_await async::offload(std::move(decode));
    pixbuf = Glib::wrap(decoded.release());
  } catch (const Glib::Error& e) {
    log::warning("Image load error: " + std::string(e.what()) + " for URL: " + withoutQuery(url));
  } catch (const std::exception& e) {
    log::warning("Image load error: " + std::string(e.what()) + " for URL: " + withoutQuery(url));
  }
  finish(key, pixbuf);
}

}  // namespace

AppNetworkImage::AppNetworkImage(std::optional<std::string> url, int width, int height, std::string placeholderIcon,
                                 double borderRadius)
    : width_(width), height_(height), radius_(borderRadius) {
  placeholder_.set_from_icon_name(placeholderIcon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  placeholder_.set_pixel_size(24);
  spinner_.set_size_request(20, 20);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  // Icon and spinner are faint marks on the faint box, in the text's colour
  // (white on the dark scheme, dark on the light one).
  placeholder_.set_opacity(0.24);
  spinner_.set_opacity(0.24);
  get_style_context()->add_class("app-network-image");
  if (width > 0 || height > 0) set_size_request(width, height);
  add(placeholder_, "placeholder");
  add(spinner_, "loading");
  add(image_, "image");
  show_all_children();

  if (!url || url->empty() || isVideoAddress(*url)) {
    set_visible_child("placeholder");
    return;
  }
  std::string key = *url + "@" + std::to_string(width) + "x" + std::to_string(height);
  if (auto hit = cache().get(key)) {
    show(hit);
    return;
  }
  set_visible_child("loading");
  spinner_.start();
  bool first = !pending().count(key);
  pending()[key].push_back(lifetime_.wrap([this](Glib::RefPtr<Gdk::Pixbuf> pixbuf) { show(pixbuf); }));
  if (first) async::detach(fetch(key, *url, width, height));
}

void AppNetworkImage::setClient(http::Client* client) { clientOverride = client; }

void AppNetworkImage::clearCache() { cache().clear(); }

void AppNetworkImage::setCacheLimit(std::size_t bytes) { cache().setLimit(bytes); }

std::size_t AppNetworkImage::cacheBytes() { return cache().bytes(); }

void AppNetworkImage::setDecodeHook(std::function<void()> hook) { decodeHook() = std::move(hook); }

bool AppNetworkImage::isVideoAddress(const std::string& url) {
  std::string lower = url;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* ext : {".mp4", ".webm", ".mov"}) {
    std::string e(ext);
    if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

void AppNetworkImage::show(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  spinner_.stop();
  pixbuf_ = pixbuf;
  if (!pixbuf) {
    set_visible_child("placeholder");
    return;
  }
  image_.set(pixbuf);
  set_visible_child("image");
}

bool AppNetworkImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  double r = std::min({radius_, w / 2, h / 2});
  // Never past its own box: GTK's clip for a child can be far larger (the
  // union of what its children asked for), and paint() fills all of it.
  if (r > 0) {
    roundedRectanglePath(cr, w, h, r);
  } else {
    cr->rectangle(0, 0, w, h);
  }
  cr->clip();
  if (!showsImage()) {
    // Placeholder box: the text's colour at 5 %, white on the dark scheme; a
    // fixed white would vanish on the light one.
    const Gdk::RGBA ink = get_style_context()->get_color(get_state_flags());
    cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), 0.05);
    cr->paint();
  }
  return Gtk::Stack::on_draw(cr);
}

}  // namespace quorlen::app
