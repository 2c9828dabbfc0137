/*
 * Stacks a hidden spinner over a scrolled window and runs a reload when the top is overshot or
 * refresh is called. refreshing_ admits one reload at a time, from refresh until finished.
 */
#include "platform/ui/widgets/pull_to_refresh.h"

#include <utility>

#include <atkmm/object.h>

namespace quorlen::ui {
namespace {

// Takes both arguments by value, so the coroutine's frame owns them after refresh has returned.
// done runs after success and failure alike.
async::Task<void> pullReloadThenTell(async::Task<void> reload, std::function<void()> done) {
  try {
    co_await reload;
  } catch (...) {
    // The reload's owner shows its failure; the list must stay pullable.
  }
  done();
}

}  // namespace

PullToRefresh::PullToRefresh(Reload reload, const std::string& spinnerName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), reload_(std::move(reload)) {
  spinner_.set_size_request(24, 24);
  spinner_.set_margin_top(8);
  spinner_.set_margin_bottom(8);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.get_accessible()->set_name(spinnerName);
  // Keeps a show_all on a parent from revealing the spinner while nothing reloads.
  spinner_.set_no_show_all(true);
  spinner_.hide();
  pack_start(spinner_, Gtk::PACK_SHRINK);

  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  scroller_.signal_edge_overshot().connect([this](Gtk::PositionType edge) {
    if (edge == Gtk::POS_TOP) refresh();
  });
}

PullToRefresh::~PullToRefresh() = default;

void PullToRefresh::refresh() {
  if (refreshing_ || !reload_) return;
  refreshing_ = true;
  spinner_.show();
  spinner_.start();
  async::Task<void> reload = reload_();
  // The detached task can outlive this widget, so its way back to finished goes through lifetime_.
  std::function<void()> done = lifetime_.wrap([this] { finished(); });
  async::detach(pullReloadThenTell(std::move(reload), std::move(done)));
}

void PullToRefresh::finished() {
  refreshing_ = false;
  spinner_.stop();
  spinner_.hide();
}

}  // namespace quorlen::ui
