#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gdkmm/pixbuf.h>
#include <gtkmm/image.h>
#include <gtkmm/stack.h>
#include "app/core/controls/activity_spinner.h"

#include "platform/async/lifetime_token.h"

namespace quorlen::http {
class Client;
}

namespace quorlen::app {

// A network picture for thumbnails and product images in lists. Fetched
// through the http layer, decoded at the display size (cover fit) on a worker
// thread and kept in a process-wide memory cache, so rows showing the same
// address share one request. The cache drops its least recently used
// pictures past a byte bound; a dropped picture is fetched again when next
// shown. Video addresses are never requested.
class AppNetworkImage : public Gtk::Stack {
 public:
  AppNetworkImage(std::optional<std::string> url, int width, int height, std::string placeholderIcon,
                  double borderRadius = 0);

  // Decoded pixel bytes the cache keeps at most.
  static constexpr std::size_t kCacheLimitBytes = std::size_t(64) << 20;

  // The client used for every image; by default one owned by this class.
  // Must outlive the requests.
  static void setClient(http::Client* client);
  static void clearCache();
  // Evicts at once down to the new bound.
  static void setCacheLimit(std::size_t bytes);
  static std::size_t cacheBytes();
  // Tests: runs on the decoding thread before each decode.
  static void setDecodeHook(std::function<void()> hook);
  static bool isVideoAddress(const std::string& url);

  bool showsImage() const { return get_visible_child_name() == "image"; }
  bool showsSpinner() const { return get_visible_child_name() == "loading"; }
  bool showsPlaceholder() const { return get_visible_child_name() == "placeholder"; }
  Glib::RefPtr<Gdk::Pixbuf> pixbuf() const { return pixbuf_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void show(Glib::RefPtr<Gdk::Pixbuf> pixbuf);

  int width_;
  int height_;
  double radius_;
  Gtk::Image placeholder_;
  ActivitySpinner spinner_;
  Gtk::Image image_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
