#include "app/core/controls/app_network_image.h"
#include "app/core/controls/rounded_rectangle.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include <gdkmm/general.h>
#include <gdkmm/pixbufloader.h>
#include <glibmm/ustring.h>

#include "platform/async/task.h"
#include "platform/http/client.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

using Done = std::function<void(Glib::RefPtr<Gdk::Pixbuf>)>;

http::Client* clientOverride = nullptr;
std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>>& cache() {
  static auto* c = new std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>>();
  return *c;
}
// Widgets waiting on a fetch already in flight for the same address and size.
std::map<std::string, std::vector<Done>>& pending() {
  static auto* p = new std::map<std::string, std::vector<Done>>();
  return *p;
}

http::Client& client() {
  if (clientOverride) return *clientOverride;
  // Never destroyed: a SoupSession torn down after main returns outlives the loop.
  static auto* c = new http::Client();
  return *c;
}

// The query of a presigned address is a credential; the log gets the rest.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

Glib::RefPtr<Gdk::Pixbuf> decodeCover(const std::string& bytes, int width, int height) {
  auto loader = Gdk::PixbufLoader::create();
  loader->signal_size_prepared().connect([&loader, width, height](int w, int h) {
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    double scale = std::max(double(width) / w, double(height) / h);
    loader->set_size(std::max(width, int(std::ceil(w * scale))), std::max(height, int(std::ceil(h * scale))));
  });
  try {
    loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
    loader->close();
  } catch (...) {
    try {
      loader->close();
    } catch (...) {
    }
    throw;
  }
  auto full = loader->get_pixbuf();
  if (!full) throw std::runtime_error("no image decoded");
  if (width <= 0 || height <= 0) return full;
  int x = std::max(0, (full->get_width() - width) / 2);
  int y = std::max(0, (full->get_height() - height) / 2);
  int w = std::min(width, full->get_width());
  int h = std::min(height, full->get_height());
  return Gdk::Pixbuf::create_subpixbuf(full, x, y, w, h)->copy();
}

void finish(const std::string& key, Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  auto node = pending().extract(key);
  if (pixbuf) cache()[key] = pixbuf;
  if (node.empty()) return;
  for (auto& done : node.mapped()) done(pixbuf);
}

async::Task<void> fetch(std::string key, std::string url, int width, int height) {
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  try {
    http::Request request("GET", url);
    auto response = co_await client().send(std::move(request));
    if (!response.ok()) throw std::runtime_error("HTTP " + std::to_string(response.status()));
    pixbuf = decodeCover(response.body(), width, height);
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
  if (auto hit = cache().find(key); hit != cache().end()) {
    show(hit->second);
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
  if (r > 0) {
    roundedRectanglePath(cr, w, h, r);
    cr->clip();
  }
  if (!showsImage()) {
    // Placeholder box: white at 5 %.
    cr->set_source_rgba(1, 1, 1, 0.05);
    cr->paint();
  }
  return Gtk::Stack::on_draw(cr);
}

}  // namespace quorlen::app
