/*
 * Assembles the player widget: a GL or software view with the subtitle line and control bar laid
 * over it, all inside frame_, which can move over the window's content for full screen. Player
 * signals update the bar, and the bar's signals become detached player calls. The bar is built
 * late, after a drawn frame, on a pointer action or on request, and syncControls() then catches it
 * up. Changing the player or the view releases the renderer first, and moving_ marks reparenting
 * so that it does not pause playback.
 */
#include "platform/media/video_surface.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>

#include "platform/async/error_hook.h"
#include "platform/media/gl_video_view.h"
#include "platform/media/software_video_view.h"

namespace quorlen::media {

namespace {

using namespace std::chrono_literals;

constexpr auto kControlsHideDelay = 3s;
// Width in logical pixels: 359 is compact, 360 is not.
constexpr int kCompactWidth = 360;

// Once GL failed in this process, later surfaces start in software at once
// instead of flashing through a failed realize each.
bool glUnavailable = false;

Glib::RefPtr<Gtk::CssProvider> pictureStyle() {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".quorlen-video { background-color: black; }");
    return css;
  }();
  return provider;
}

}  // namespace

VideoSurface::VideoSurface(async::Clock& clock) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), clock_(clock) {
  frame_.get_style_context()->add_class("quorlen-video");
  frame_.get_style_context()->add_provider(pictureStyle(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  frame_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK);
  frame_.signal_button_press_event().connect(sigc::mem_fun(*this, &VideoSurface::onButtonPress), false);
  frame_.signal_motion_notify_event().connect([this](GdkEventMotion*) {
    if (controlsEnabled_) buildControls();
    showControls();
    scheduleHide();
    return false;
  });
  frame_.signal_unmap().connect([this] { onUnmapped(); });
  frame_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    const bool compact = allocation.get_width() < kCompactWidth;
    if (compact == compact_) return;
    compact_ = compact;
    // Changing what is shown from inside an allocation would re-enter it.
    Glib::signal_idle().connect_once(lifetime_.wrap([this] {
      if (controls_) controls_->setCompact(compact_);
    }));
  });

  if (glUnavailable) {
    softwareView_ = std::make_unique<SoftwareVideoView>();
    overlay_.add(*softwareView_);
  } else {
    glView_ = std::make_unique<GlVideoView>();
    // Swapped on a later pass: the GL view must not be destroyed from inside
    // its own notification.
    glView_->signalUnavailable().connect(
        [this] { Glib::signal_idle().connect_once(lifetime_.wrap([this] { useSoftwareRendering(); })); });
    overlay_.add(*glView_);
  }
  bindView();

  overlay_.add_overlay(subtitle_);
  overlay_.set_overlay_pass_through(subtitle_, true);
  controlsRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
  controlsRevealer_.set_valign(Gtk::ALIGN_END);
  controlsRevealer_.set_reveal_child(true);
  overlay_.add_overlay(controlsRevealer_);

  frame_.add(overlay_);
  pack_start(frame_, true, true);
  show_all_children();
}

// The pending idle and the player's connections capture this surface, so they are cut before its
// parts go. Leaving full screen comes early, while everything it must put back still exists.
VideoSurface::~VideoSurface() {
  pendingControls_.disconnect();
  exitFullscreen();
  for (auto& connection : playerConnections_) connection.disconnect();
  // The render context goes first; only then may the player go.
  releaseView();
  player_.reset();
}

// The old player loses its connections and its renderer before player_ lets go of it; the view
// gets the new one last. Setting the same player again does nothing, and null resets enabled
// controls.
void VideoSurface::setPlayer(std::shared_ptr<MediaPlayer> player) {
  if (player == player_) return;
  for (auto& connection : playerConnections_) connection.disconnect();
  playerConnections_.clear();
  releaseView();
  player_ = std::move(player);
  if (player_) {
    // Hidden controls are left alone: re-laying them out on the way to the
    // first frame costs that frame about ten milliseconds.
    playerConnections_.push_back(player_->signalPosition().connect([this](MediaPlayer::Milliseconds position) {
      if (controlsEnabled_ && controls_) controls_->setPosition(position);
    }));
    playerConnections_.push_back(player_->signalDuration().connect([this](MediaPlayer::Milliseconds duration) {
      if (controlsEnabled_ && controls_) controls_->setDuration(duration);
    }));
    playerConnections_.push_back(player_->signalPlaying().connect([this](bool playing) { onPlaying(playing); }));
  }
  syncControls();
  bindView();
}

void VideoSurface::setControlNames(VideoControls::Names names) {
  controlNames_ = std::move(names);
  if (controls_) controls_->setNames(controlNames_);
}

VideoControls& VideoSurface::controls() {
  buildControls();
  return *controls_;
}

// Builds once; later calls only cancel a queued build. Names, compact layout, full-screen state
// and player state may all have been set before the bar existed, so they are applied here.
void VideoSurface::buildControls() {
  pendingControls_.disconnect();
  if (controls_) return;
  controls_ = std::make_unique<VideoControls>();
  controls_->setNames(controlNames_);
  controls_->signalPlayPause().connect([this] { togglePlayback(); });
  controls_->signalSeek().connect([this](MediaPlayer::Milliseconds position) {
    if (player_) async::detach(player_->seek(position));
  });
  controls_->signalVolume().connect([this](double volume) {
    if (player_) async::detach(player_->setVolume(volume));
  });
  controls_->signalFullscreen().connect([this] {
    if (isFullscreen()) {
      exitFullscreen();
    } else {
      enterFullscreen();
    }
  });
  controls_->setCompact(compact_);
  controls_->setFullscreen(isFullscreen());
  controlsRevealer_.add(*controls_);
  controls_->show();
  syncControls();
}

void VideoSurface::syncControls() {
  if (!controlsEnabled_ || !controls_) return;
  // The duration goes first because the adjustment limits the position to its upper end: 90 s set
  // against an old 60 s range would stop at 60.
  controls_->setDuration(player_ ? player_->duration() : MediaPlayer::Milliseconds(0));
  controls_->setPosition(player_ ? player_->position() : MediaPlayer::Milliseconds(0));
  controls_->setVolume(player_ ? player_->volume() : 100.0);
  onPlaying(player_ && player_->playing());
}

void VideoSurface::bindView() {
  viewFrames_.disconnect();
  if (glView_) {
    glView_->setPlayer(player_);
    viewFrames_ = glView_->signalFrameRendered().connect([this] { onFrameRendered(); });
  } else if (softwareView_) {
    softwareView_->setPlayer(player_);
    viewFrames_ = softwareView_->signalFrameRendered().connect([this] { onFrameRendered(); });
  }
}

// Waiting for a frame keeps the bar's construction from delaying the first picture. The checks
// allow one queued build at most, and none once the bar exists.
void VideoSurface::onFrameRendered() {
  // After the frame is on screen: an idle runs below the redraw priority.
  if (controlsEnabled_ && !controls_ && !pendingControls_.connected()) {
    pendingControls_ = Glib::signal_idle().connect([this] {
      // GTK 3's revealer keeps a dangling child window once unrealized (a
      // page taken off screen before this idle ran): a child added then is
      // parented to it. The next frame after realizing schedules this again.
      if (controlsRevealer_.get_realized()) buildControls();
      return false;
    });
  }
  frameRendered_.emit();
}

void VideoSurface::releaseView() {
  viewFrames_.disconnect();
  if (glView_) glView_->setPlayer(nullptr);
  if (softwareView_) softwareView_->setPlayer(nullptr);
}

// Several failure notices may be queued; the first swaps the view and later ones find no GL view.
// The old view gives up the player before the new one takes it, since a player has at most one
// live renderer.
void VideoSurface::useSoftwareRendering() {
  if (!glView_) return;
  glUnavailable = true;
  moving_ = true;
  releaseView();
  overlay_.remove();
  glView_.reset();
  softwareView_ = std::make_unique<SoftwareVideoView>();
  overlay_.add(*softwareView_);
  // The constructor's show_all_children() has already run, so the new view must be shown by hand.
  softwareView_->show();
  moving_ = false;
  bindView();
}

void VideoSurface::setSubtitleText(const std::string& text) { subtitle_.setText(text); }

// Player updates are skipped while controls are disabled, so enabling them again reads the current
// state; disabling also drops a queued build.
void VideoSurface::setControlsEnabled(bool enabled) {
  if (enabled == controlsEnabled_) return;
  controlsEnabled_ = enabled;
  if (!enabled) pendingControls_.disconnect();
  controlsRevealer_.set_visible(enabled);
  syncControls();
}

void VideoSurface::togglePlayback() {
  if (!player_) return;
  async::detach(player_->playing() ? player_->pause() : player_->play());
}

void VideoSurface::showControls() {
  if (controlsEnabled_) controlsRevealer_.set_reveal_child(true);
}

// Each call restarts the three seconds, and nothing is scheduled unless a player is playing. The
// state is checked again when the timer fires, so a bar shown during a pause stays.
void VideoSurface::scheduleHide() {
  hideTimer_.cancel();
  if (!player_ || !player_->playing()) return;
  hideTimer_ = async::Timer::once(clock_, kControlsHideDelay, [this] {
    if (player_ && player_->playing()) controlsRevealer_.set_reveal_child(false);
  });
}

void VideoSurface::onPlaying(bool playing) {
  if (!controlsEnabled_ || !controls_) return;
  controls_->setPlaying(playing);
  if (playing) {
    scheduleHide();
  } else {
    hideTimer_.cancel();
    showControls();
  }
}

// Playback pauses when the picture goes off screen. Moving the frame between parents unmaps it
// too, which moving_ filters out; a disposed player is left alone.
void VideoSurface::onUnmapped() {
  if (moving_ || !player_ || player_->disposed()) return;
  async::detach(player_->pause());
}

// GDK sends two plain presses before the double-press event, so a double click takes the tap path
// twice before it toggles full screen. A tapped_ handler that returns true claims the tap;
// otherwise it plays or pauses.
bool VideoSurface::onButtonPress(GdkEventButton* event) {
  if (event->button != 1) return false;
  if (event->type == GDK_2BUTTON_PRESS) {
    if (isFullscreen()) {
      exitFullscreen();
    } else {
      enterFullscreen();
    }
    return true;
  }
  if (event->type != GDK_BUTTON_PRESS) return false;
  if (controlsEnabled_) buildControls();
  showControls();
  scheduleHide();
  if (!tapped_.emit()) togglePlayback();
  return true;
}

// Lays frame_ over the window's content. The window's own state is not changed here;
// fullscreenChanged_ tells listeners about the switch. Does nothing outside a toplevel window or
// in one without content.
void VideoSurface::enterFullscreen() {
  if (isFullscreen()) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window || !window->get_is_toplevel()) return;
  Gtk::Widget* content = window->get_child();
  if (!content) return;

  moving_ = true;
  remove(frame_);
  if (auto* overlay = dynamic_cast<Gtk::Overlay*>(content)) {
    fullscreenHost_ = overlay;
  } else {
    // The window's content moves under an overlay of ours for the time of the
    // full-screen view; a reference keeps it alive while it has no parent.
    ownHost_ = std::make_unique<Gtk::Overlay>();
    g_object_ref(content->gobj());
    window->remove();
    ownHost_->add(*content);
    g_object_unref(content->gobj());
    window->add(*ownHost_);
    ownHost_->show();
    fullscreenHost_ = ownHost_.get();
  }
  fullscreenHost_->add_overlay(frame_);
  frame_.show();
  moving_ = false;

  fullscreenWindow_ = window;
  // Connected ahead of the window's own handler, so Escape leaves full screen before a focused
  // widget can use it.
  windowKeys_ = window->signal_key_press_event().connect(sigc::mem_fun(*this, &VideoSurface::onWindowKey), false);
  windowDestroyHandler_ =
      g_signal_connect(window->gobj(), "destroy", G_CALLBACK(&VideoSurface::onWindowDestroyed), this);
  if (controls_) controls_->setFullscreen(true);
  fullscreenChanged_.emit(true);
}

void VideoSurface::exitFullscreen() {
  if (!isFullscreen()) return;
  Gtk::Window* window = fullscreenWindow_;
  windowKeys_.disconnect();
  g_signal_handler_disconnect(window->gobj(), windowDestroyHandler_);
  windowDestroyHandler_ = 0;

  moving_ = true;
  // Named through Container because Gtk::Bin's remove(), which takes no argument, hides it.
  fullscreenHost_->Gtk::Container::remove(frame_);
  // Only a window whose content was wrapped needs it put back; the extra reference keeps the
  // content alive between its two parents.
  if (ownHost_) {
    Gtk::Widget* content = ownHost_->get_child();
    if (content) {
      g_object_ref(content->gobj());
      ownHost_->remove();
    }
    window->remove();
    if (content) {
      window->add(*content);
      g_object_unref(content->gobj());
    }
    ownHost_.reset();
  }
  pack_start(frame_, true, true);
  moving_ = false;

  fullscreenWindow_ = nullptr;
  fullscreenHost_ = nullptr;
  if (controls_) controls_->setFullscreen(false);
  fullscreenChanged_.emit(false);
}

bool VideoSurface::onWindowKey(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Escape) return false;
  exitFullscreen();
  return true;
}

// Runs before the window destroys its children, so the picture is back in
// its place when that happens.
void VideoSurface::onWindowDestroyed(GtkWidget*, gpointer surface) {
  async::guardCallback("video surface", [surface] { static_cast<VideoSurface*>(surface)->exitFullscreen(); });
}

}  // namespace quorlen::media
