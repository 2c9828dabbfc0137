/*
 * Runs the video widget inside real GTK windows and checks what it draws, when its controls
 * appear, how it enters and leaves the in-window full view, and in what order it and its player
 * may be destroyed. Rendering and lifetime tests use an mpv-backed player on a generated clip,
 * while tests of the controls and the full view mostly use a fake player that logs its calls as
 * strings. Playback is asynchronous, so a test binds a player, opens the clip, then pumps the main
 * loop until a condition holds. The environment is shared state: the OpenGL tests rely on a
 * variable set at start-up, and the software tests run again in a child process started with GL
 * disabled.
 */
#include "platform/media/video_surface.h"

#include <atkmm/object.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/async/fake_clock.h"
#include "platform/media/core_reaper.h"
#include "platform/media/fake_media_player.h"
#include "platform/media/mpv_core.h"
#include "platform/media/mpv_player.h"
#include "platform/media/testing/clip_encoder.h"
#include "platform/media/testing/held_shutdowns.h"
#include "tests/support/test_support.h"

namespace quorlen::media {
namespace {

using namespace std::chrono_literals;

// Searches depth first and returns the first match, the root included. It sees just what a
// container lists as its children. Tests use it both to reach inner widgets and, through a null
// result, to prove that the controls are not built yet.
template <typename T>
T* findChild(Gtk::Widget& root) {
  if (auto* match = dynamic_cast<T*>(&root)) return match;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* match = findChild<T>(*child)) return match;
    }
  }
  return nullptr;
}

std::filesystem::path clip() { return ClipEncoder::cached(test::buildDir() / "test-media"); }

// Plays into mpv's null audio output, so the tests need no sound device.
std::shared_ptr<MpvPlayer> makePlayer() {
  PlayerSettings settings;
  settings.audioOutput = "null";
  return MpvPlayer::create(settings);
}

// What the GL area holds right after a frame was drawn into it.
struct FrameReadback {
  int width = 0;
  int height = 0;
  double litShare = 0;  // pixels that are not the black clear colour
  // Counts renders since the handler was connected. Sizes and lit share keep their last values
  // between renders, so a test that needs a fresh frame has to compare this count with an earlier
  // one.
  int frames = 0;
};

// Both arguments are captured by reference. The tests declare the readback after the surface, so
// it is destroyed first; they disconnect at their end so that a late frame cannot write into it.
sigc::connection readFramesFrom(VideoSurface& surface, FrameReadback& out) {
  return surface.signalFrameRendered().connect([&surface, &out] {
    auto* area = findChild<Gtk::GLArea>(surface.picture());
    // Allocations are in logical pixels and the framebuffer in device pixels: at scale 2 a 320x180
    // area is read as 640x360.
    const int scale = area->get_scale_factor();
    const int width = area->get_allocated_width() * scale;
    const int height = area->get_allocated_height() * scale;
    // Four bytes per RGBA pixel, so 320x180 takes 230400 bytes. Widening the width first keeps the
    // product out of int arithmetic.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    // Reads the framebuffer bound in the current GL context. Nothing here makes the context
    // current, so this depends on the signal being emitted while the area is still being rendered.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      // One colour channel above 16 is enough: (0, 17, 0) is lit and (16, 16, 16) still counts as
      // black. Alpha is ignored.
      if (pixels[i] > 16 || pixels[i + 1] > 16 || pixels[i + 2] > 16) ++lit;
    }
    out.width = width;
    out.height = height;
    // An area without pixels gives 0/0, a NaN, which fails the tests' "> 0.5" check instead of
    // passing it.
    out.litShare = static_cast<double>(lit) / (static_cast<double>(width) * height);
    ++out.frames;
  });
}

// These tests cover the OpenGL path, which the surface leaves for the
// software renderer on a driver that rasterizes on the CPU, as Xvfb's does.
const bool kKeepOpenGl = [] { return g_setenv("QUORLEN_VIDEO_OUTPUT", "gl", TRUE); }();

// The OpenGL driver's name, read from a GL area of its own.
std::string glRendererName() {
  // A GL area has a context to ask only after it is realized, hence the window and the pumping.
  // Both go away on return, so the name is copied into a string.
  Gtk::Window window;
  Gtk::GLArea area;
  window.add(area);
  window.show_all();
  test::pumpUntil([&] { return area.get_realized(); }, 120s);
  area.make_current();
  // Without a current context this returns null. The caller then gets an empty name, which matches
  // neither CPU rasterizer.
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "";
}

// Runs one test of this program again in a process of its own with GL
// disabled (GDK reads GDK_GL once, at start-up), and checks it passed.
void runAgainWithoutGl(const std::string& test) {
  // The setter takes over the copied environment and returns the array to use, so one free is
  // enough. The variable changes for the child alone; this process keeps its own.
  gchar** env = g_environ_setenv(g_get_environ(), "GDK_GL", "disable", TRUE);
  const std::string filter = "--gtest_filter=" + test;
  // The link resolves to the running test binary whatever the working directory. The filter has to
  // match the test's "Suite.Name" exactly: rename both together, since a filter that matches
  // nothing runs no test.
  const gchar* argv[] = {"/proc/self/exe", filter.c_str(), nullptr};
  gchar* output = nullptr;
  gchar* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // Blocks until the child exits and collects both of its streams, so a failure in the child can
  // be printed here.
  const bool spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT, nullptr, nullptr, &output,
                                    &errors, &status, &error);
  g_strfreev(env);
  ASSERT_TRUE(spawned) << (error ? error->message : "");
  // Fails on a non-zero exit as well as on death by a signal, so a crash in the child counts too.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output << errors;
  g_free(output);
  g_free(errors);
}

// The order matters: a core still closing is counted as live, so the reaper has to be idle before
// the count is read. Callers must first drop their own player reference and the surface's.
void expectEnginesGone() {
  CoreReaper::waitIdle();
  EXPECT_EQ(MpvCore::liveCount(), 0) << "an engine core outlived its player";
}

// The clip is opened without playing, so after the resize no later video frame comes along to hide
// a lost picture: the surface has to draw the held one again.
TEST(VideoSurfaceGl, DrawsTheVideoAndKeepsThePausedFrameAcrossAResize) {
  Gtk::Window window;
  window.set_default_size(320, 180);
  VideoSurface surface;
  surface.setControlsEnabled(false);
  window.add(surface);
  auto player = makePlayer();
  surface.setPlayer(player);
  window.show_all();
  FrameReadback frame;
  auto reading = readFramesFrom(surface, frame);

  test::await(player->openLocalFile(clip(), false));
  // A rendered frame may still be black, so the wait asks for a mostly lit picture and not just
  // for a first render.
  ASSERT_TRUE(test::pumpUntil([&] { return frame.frames > 0 && frame.litShare > 0.5; }, 120s))
      << "lit share " << frame.litShare << " after " << frame.frames << " frames";
  EXPECT_FALSE(surface.softwareRendering());
  EXPECT_FALSE(player->playing());

  window.resize(480, 270);
  // Width and lit share are written by the same callback, so the check below judges the resized
  // frame. At scale 2 the width waited for is 960.
  ASSERT_TRUE(test::pumpUntil([&] { return frame.width == 480 * window.get_scale_factor(); }, 120s));
  EXPECT_GT(frame.litShare, 0.5) << "the paused frame was lost on resize";
  reading.disconnect();
}

TEST(VideoSurfaceGl, ACpuRasterizerHandsTheVideoToTheSoftwareRenderer) {
  ASSERT_TRUE(kKeepOpenGl);
  // Lifts the start-up override so that the surface makes its own choice of renderer. The last
  // line of the test puts it back for the tests that run after it in this process.
  g_unsetenv("QUORLEN_VIDEO_OUTPUT");
  const std::string renderer = glRendererName();
  // These are Mesa's two CPU rasterizers. The expectation works both ways: on any other driver the
  // surface must stay with OpenGL.
  const bool cpu = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
  Gtk::Window window;
  window.set_default_size(320, 180);
  VideoSurface surface;
  surface.setControlsEnabled(false);
  window.add(surface);
  auto player = makePlayer();
  surface.setPlayer(player);
  window.show_all();
  int frames = 0;
  sigc::connection counting = surface.signalFrameRendered().connect([&] { ++frames; });

  test::await(player->openLocalFile(clip(), false));
  ASSERT_TRUE(test::pumpUntil([&] { return frames > 0 && surface.softwareRendering() == cpu; }, 120s))
      << renderer << ": software " << surface.softwareRendering() << " after " << frames << " frames";
  counting.disconnect();
  g_setenv("QUORLEN_VIDEO_OUTPUT", "gl", TRUE);
}

// A preloaded player loads before any surface exists; its picture appears
// once bound, and again after the view moves (new GL context).
TEST(VideoSurfaceGl, PlayerOpenedBeforeBindingShowsItsFrame) {
  auto player = makePlayer();
  test::await(player->openLocalFile(clip(), false));
  // Loading has to finish with no surface bound, so the frame seen later cannot come from a load
  // that the binding started.
  ASSERT_TRUE(test::pumpUntil([&] { return !player->buffering(); }, 120s));

  Gtk::Window window;
  window.set_default_size(320, 180);
  VideoSurface surface;
  surface.setControlsEnabled(false);
  window.add(surface);
  window.show_all();
  FrameReadback frame;
  auto reading = readFramesFrom(surface, frame);
  surface.setPlayer(player);
  ASSERT_TRUE(test::pumpUntil([&] { return frame.frames > 0 && frame.litShare > 0.5; }, 120s));

  surface.enterFullscreen();
  // The lit share still holds the value from before the move, so the wait also demands a newer
  // frame.
  const int before = frame.frames;
  ASSERT_TRUE(test::pumpUntil([&] { return frame.frames > before && frame.litShare > 0.5; }, 120s));
  EXPECT_FALSE(player->playing());
  reading.disconnect();
}

// A player whose core waits for earlier cores to shut down is bound and
// shown first: the surface draws black, then the clip once the core starts.
TEST(VideoSurfaceGl, PlayerWaitingForItsEngineDrawsOnceTheEngineStarts) {
  Gtk::Window window;
  window.set_default_size(320, 180);
  VideoSurface surface;
  surface.setControlsEnabled(false);
  window.add(surface);
  FrameReadback frame;
  auto reading = readFramesFrom(surface, frame);
  std::shared_ptr<MpvPlayer> player;
  {
    // While this object lives, dropped cores stay in their closing state. The end of the block
    // releases them, which lets the third player's core start.
    HeldShutdowns held;
    // Each returned player is discarded at once, which leaves its core closing. Two of these fill
    // the count of 2 checked below.
    makePlayer();
    makePlayer();
    player = makePlayer();
    surface.setPlayer(player);
    window.show_all();
    // Detached, not awaited: the engine this open needs starts only after the block ends.
    async::detach(player->openLocalFile(clip(), false));
    auto* area = findChild<Gtk::GLArea>(surface.picture());
    ASSERT_TRUE(test::pumpUntil([&] { return area && area->get_realized(); }, 120s));
    EXPECT_EQ(MpvCore::liveCount(), 2) << "the engine started while two were closing";
    // The area is realized by now, but a black area without an engine must not be reported as a
    // rendered frame.
    EXPECT_EQ(frame.frames, 0);
  }
  ASSERT_TRUE(test::pumpUntil([&] { return frame.frames > 0 && frame.litShare > 0.5; }, 120s))
      << "lit share " << frame.litShare << " after " << frame.frames << " frames";
  EXPECT_FALSE(surface.softwareRendering());
  reading.disconnect();
  // The surface shares ownership of its player, so it has to let go as well before the core can be
  // expected to end.
  surface.setPlayer(nullptr);
  player.reset();
  expectEnginesGone();
}

// Nothing here asks the player to pause; the surface has to do it when its picture leaves the
// screen.
TEST(VideoSurfaceGl, HidingThePicturePausesItsPlayer) {
  Gtk::Window window;
  window.set_default_size(320, 180);
  VideoSurface surface;
  window.add(surface);
  auto player = makePlayer();
  surface.setPlayer(player);
  window.show_all();
  test::await(player->openLocalFile(clip(), true));
  ASSERT_TRUE(test::pumpUntil([&] { return player->playing(); }, 120s));
  window.hide();
  ASSERT_TRUE(test::pumpUntil([&] { return !player->playing(); }, 120s));
}

TEST(VideoSurfaceLifetime, SurfaceAndPlayerGoCleanlyInAnyOrder) {
  enum class Order { SurfaceFirst, PlayerHolderFirst, PlayerDisposedWhileBound };
  for (auto order : {Order::SurfaceFirst, Order::PlayerHolderFirst, Order::PlayerDisposedWhileBound}) {
    SCOPED_TRACE(static_cast<int>(order));
    Gtk::Window window;
    window.set_default_size(200, 120);
    auto surface = std::make_unique<VideoSurface>();
    window.add(*surface);
    auto player = makePlayer();
    surface->setPlayer(player);
    window.show_all();
    int frames = 0;
    surface->signalFrameRendered().connect([&] { ++frames; });
    test::await(player->openLocalFile(clip(), true));
    // Waits for several frames so that each teardown order is tried during running playback, not
    // before rendering has begun.
    ASSERT_TRUE(test::pumpUntil([&] { return frames > 2; }, 120s));

    // Observes the player without owning it: it expires when the last of the two holders, this
    // test and the surface, has let go.
    std::weak_ptr<MediaPlayer> watch = player;
    switch (order) {
      case Order::SurfaceFirst:
        surface.reset();
        test::pumpFor(50ms);
        EXPECT_FALSE(watch.expired());
        player.reset();
        break;
      case Order::PlayerHolderFirst:
        player.reset();
        test::pumpFor(50ms);
        EXPECT_FALSE(watch.expired()) << "the surface holds its player";
        surface.reset();
        break;
      case Order::PlayerDisposedWhileBound: {
        player->dispose();
        const int before = frames;
        // The count is taken after the disposal, and this pause gives a clip that was still
        // running time to draw more frames.
        test::pumpFor(150ms);
        EXPECT_EQ(frames, before) << "a disposed player still draws";
        player.reset();
        surface.reset();
        break;
      }
    }
    EXPECT_TRUE(watch.expired());
    test::pumpFor(20ms);
    expectEnginesGone();
  }
}

// Puts a surface with a fake player below a label that stands for the rest of the page. The window
// and the surface are held by pointer so that a test can destroy either one while the full view is
// open. Each full view change is logged in order, so an extra or missing signal shows up.
class VideoSurfaceFullscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(400, 300);
    label_.set_text("Feed");
    surface_ = std::make_unique<VideoSurface>();
    surface_->set_size_request(160, 90);
    content_.pack_start(label_, true, true);
    content_.pack_start(*surface_, false, false);
    window_->add(content_);
    surface_->setPlayer(player_);
    surface_->signalFullscreenChanged().connect([this](bool on) { changes_.push_back(on); });
    window_->show_all();
    // Playback starts after the picture is mapped, because the surface pauses a player whose
    // picture is off screen.
    ASSERT_TRUE(test::pumpUntil([&] { return surface_->picture().get_mapped(); }, 120s));
    test::await(player_->play());
  }

  std::unique_ptr<Gtk::Window> window_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label label_;
  std::unique_ptr<VideoSurface> surface_;
  std::shared_ptr<FakeMediaPlayer> player_ = std::make_shared<FakeMediaPlayer>();
  std::vector<bool> changes_;
};

TEST_F(VideoSurfaceFullscreen, CoversTheWindowInsideItAndEscapeLeaves) {
  surface_->enterFullscreen();
  test::pumpPending();
  EXPECT_TRUE(surface_->isFullscreen());
  EXPECT_EQ(changes_, std::vector<bool>{true});
  EXPECT_EQ(surface_->picture().get_allocated_width(), window_->get_allocated_width());
  EXPECT_EQ(surface_->picture().get_allocated_height(), window_->get_allocated_height());
  // The view fills the window's own area; the window itself must not be made fullscreen on the
  // desktop.
  EXPECT_FALSE(window_->get_window()->get_state() & Gdk::WINDOW_STATE_FULLSCREEN);
  EXPECT_TRUE(label_.get_mapped()) << "the page under the view stays in place";
  EXPECT_TRUE(player_->playing()) << "moving into the view is not going off screen";

  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  // Freeing the event drops a reference to its window, so the event needs one of its own. The
  // other synthetic events here do the same.
  key->key.window = GDK_WINDOW(g_object_ref(window_->get_window()->gobj()));
  key->key.keyval = GDK_KEY_Escape;
  gtk_widget_event(GTK_WIDGET(window_->gobj()), key);
  gdk_event_free(key);
  test::pumpPending();

  EXPECT_FALSE(surface_->isFullscreen());
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
  EXPECT_EQ(window_->get_child(), &content_);
  EXPECT_EQ(surface_->picture().get_parent(), surface_.get());
  EXPECT_TRUE(player_->playing());
  // A pause followed by a play would leave the player playing and go unnoticed above, so the call
  // log is searched too.
  EXPECT_EQ(std::count(player_->calls().begin(), player_->calls().end(), "pause"), 0);
}

TEST_F(VideoSurfaceFullscreen, SurfaceDestroyedInTheViewGivesTheWindowItsPageBack) {
  surface_->enterFullscreen();
  test::pumpPending();
  surface_.reset();
  test::pumpPending();
  EXPECT_EQ(window_->get_child(), &content_);
  EXPECT_TRUE(label_.get_mapped());
}

TEST_F(VideoSurfaceFullscreen, WindowDestroyedInTheViewLeavesItFirst) {
  surface_->enterFullscreen();
  test::pumpPending();
  window_.reset();
  // There is no pumping after the window is destroyed: the surface has to leave the view, and
  // signal it, during the destruction itself.
  EXPECT_FALSE(surface_->isFullscreen());
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
  surface_.reset();
}

// Checks both directions: player reports move the bar, and the bar's widgets reach the player. The
// fake clock stands still until advanced, so the controls cannot hide at an unexpected moment.
TEST(VideoSurfaceControls, FollowThePlayerAndDriveIt) {
  async::FakeClock clock;
  Gtk::Window window;
  window.set_default_size(480, 270);
  VideoSurface surface(clock);
  window.add(surface);
  auto player = std::make_shared<FakeMediaPlayer>();
  surface.setPlayer(player);
  window.show_all();
  test::pumpPending();
  // Asking for the controls builds them even though no frame was drawn. It has to come before the
  // search for the revealer, which would otherwise find nothing.
  auto& controls = surface.controls();
  auto* revealer = findChild<Gtk::Revealer>(surface.picture());
  ASSERT_NE(revealer, nullptr);
  // Named by the app, never by GTK's English defaults.
  auto nameOf = [](Gtk::Widget& widget) { return std::string(widget.get_accessible()->get_name()); };
  EXPECT_EQ(nameOf(controls.playButton()), "Reproduzir");
  EXPECT_EQ(nameOf(controls.volumeButton()), "Volume");
  EXPECT_EQ(nameOf(controls.fullscreenButton()), "Tela cheia");
  VideoControls::Names english;
  english.play = "Play";
  english.pause = "Pause";
  surface.setControlNames(english);

  player->emitDuration(72s);
  player->emitPosition(5s);
  EXPECT_EQ(controls.durationLabel().get_text(), "1:12");
  EXPECT_EQ(controls.positionLabel().get_text(), "0:05");

  controls.playButton().clicked();
  EXPECT_TRUE(player->playing());
  EXPECT_EQ(nameOf(controls.playButton()), "Pause");
  EXPECT_TRUE(revealer->get_reveal_child());
  // Three seconds of playback without pointer activity are enough to hide the bar.
  clock.advance(3s);
  EXPECT_FALSE(revealer->get_reveal_child()) << "controls stay over a playing video";

  gboolean handled = FALSE;
  // Emits the signal GTK sends when a user drags the bar. The bar counts in seconds and the player
  // in milliseconds, so 7.25 is logged as "seek 7250".
  g_signal_emit_by_name(controls.seekBar().gobj(), "change-value", GTK_SCROLL_JUMP, 7.25, &handled);
  // The button's range is 0 to 1 and the player's is in percent: 0.5 is logged as "volume 50".
  controls.volumeButton().set_value(0.5);

  // A tap toggles playback unless a handler takes it.
  auto tap = [&] {
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    press->button.button = 1;
    press->button.window = GDK_WINDOW(g_object_ref(surface.picture().get_window()->gobj()));
    gtk_widget_event(GTK_WIDGET(surface.picture().gobj()), press);
    gdk_event_free(press);
  };
  tap();
  EXPECT_FALSE(player->playing());
  EXPECT_TRUE(revealer->get_reveal_child()) << "a paused video shows its controls";
  // A handler that returns true takes the tap, so the second tap must leave the player alone and
  // add no call.
  sigc::connection taken = surface.signalTapped().connect([] { return true; });
  tap();
  EXPECT_FALSE(player->playing());
  taken.disconnect();

  // The full list in order also proves that the reported duration and position did not come back
  // to the player as seeks.
  EXPECT_EQ(player->calls(), (std::vector<std::string>{"play", "seek 7250", "volume 50", "pause"}));
}

TEST(VideoSurfaceControls, TimesReadAsMinutesAndSeconds) {
  // Milliseconds are cut, not rounded: 5999 reads 0:05. Hours appear once there is one, and
  // minutes then take two digits: 3725000 is 1 h 2 min 5 s, so 1:02:05. A negative time reads as
  // zero.
  const std::pair<long long, const char*> cases[] = {{0, "0:00"},          {5999, "0:05"},       {65000, "1:05"},
                                                     {3600000, "1:00:00"}, {3725000, "1:02:05"}, {-40, "0:00"}};
  for (const auto& [ms, text] : cases) {
    EXPECT_EQ(VideoControls::formatTime(std::chrono::milliseconds(ms)), text) << ms;
  }
}

// The bar is laid out only once the picture is up, so it never delays the
// first frame; from then on it shows the player's state and drives it.
TEST(VideoSurfaceControls, AppearAfterTheFirstFrameAndDriveThePlayer) {
  Gtk::Window window;
  window.set_default_size(480, 270);
  VideoSurface surface;
  window.add(surface);
  auto player = makePlayer();
  surface.setPlayer(player);
  window.show_all();
  // Starts as true so that the check below fails if the first frame's handler never ran.
  bool builtAtFirstFrame = true;
  int frames = 0;
  surface.signalFrameRendered().connect([&] {
    // The post-increment lets the first frame alone take the sample; later frames may find the
    // controls already there.
    if (frames++ == 0) builtAtFirstFrame = findChild<VideoControls>(surface.picture()) != nullptr;
  });
  ASSERT_TRUE(test::pumpUntil([&] { return surface.picture().get_mapped(); }, 120s));
  EXPECT_EQ(findChild<VideoControls>(surface.picture()), nullptr);

  test::await(player->openLocalFile(clip(), false));
  ASSERT_TRUE(test::pumpUntil([&] { return findChild<VideoControls>(surface.picture()) != nullptr; }, 120s));
  EXPECT_FALSE(builtAtFirstFrame) << "the controls were laid out before the first frame";
  auto* controls = findChild<VideoControls>(surface.picture());
  // The accessor has to return the bar that was built by itself, not create a second one.
  EXPECT_EQ(controls, &surface.controls());
  ASSERT_TRUE(test::pumpUntil([&] { return controls->get_is_drawable(); }, 120s));
  ASSERT_GT(player->duration().count(), 0);
  EXPECT_EQ(controls->durationLabel().get_text(), VideoControls::formatTime(player->duration()));
  EXPECT_TRUE(controls->seekBar().get_sensitive());

  controls->playButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return player->playing(); }, 120s));
  ASSERT_TRUE(test::pumpUntil([&] { return controls->positionLabel().get_text() != "0:00"; }, 120s));
  controls->playButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !player->playing(); }, 120s));
}

// A page taken off screen between its first frame and the idle that builds
// the controls: GTK 3's revealer keeps a dangling window once unrealized, so
// the controls wait for the next frame on screen.
TEST(VideoSurfaceControls, WaitWhileThePageIsOffScreen) {
  // In software, with GL disabled in a run of its own: the software GL
  // driver compiling while AddressSanitizer unwinds can deadlock.
  if (g_strcmp0(g_getenv("GDK_GL"), "disable") != 0) {
    // In the child the variable is already set, so it skips this branch and runs the body;
    // otherwise it would spawn itself without end.
    runAgainWithoutGl("VideoSurfaceControls.WaitWhileThePageIsOffScreen");
    return;
  }
  int criticals = 0;
  // Counts GObject's critical messages, the trace that use of a dangling window would leave. The
  // handler holds a pointer to the local counter, so it is removed before the test returns.
  const guint handler = g_log_set_handler(
      "GLib-GObject", G_LOG_LEVEL_CRITICAL,
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &criticals);
  Gtk::Window window;
  window.set_default_size(480, 270);
  VideoSurface surface;
  window.add(surface);
  auto player = makePlayer();
  surface.setPlayer(player);
  window.show_all();
  bool takenOff = false;
  surface.signalFrameRendered().connect([&] {
    // Acts on the first frame only; otherwise the frames drawn after the surface is added back
    // would take it off again.
    if (takenOff) return;
    takenOff = true;
    // Before the default-priority idle that builds the controls.
    Glib::signal_idle().connect_once([&] { window.remove(); }, Glib::PRIORITY_HIGH_IDLE);
  });
  test::await(player->openLocalFile(clip(), false));
  ASSERT_TRUE(test::pumpUntil([&] { return takenOff && !surface.get_realized(); }, 120s));
  // Past the controls' idle, which runs before this lower one.
  bool pastIdle = false;
  Glib::signal_idle().connect_once([&] { pastIdle = true; }, Glib::PRIORITY_LOW);
  ASSERT_TRUE(test::pumpUntil([&] { return pastIdle; }, 120s));
  EXPECT_EQ(findChild<VideoControls>(surface.picture()), nullptr);

  // The surface is a local object, so removing it from the window did not destroy it and the same
  // one can return. Its next frame on screen has to bring the controls.
  window.add(surface);
  ASSERT_TRUE(test::pumpUntil([&] { return findChild<VideoControls>(surface.picture()) != nullptr; }, 120s));
  EXPECT_EQ(criticals, 0);
  g_log_remove_handler("GLib-GObject", handler);
}

// Before any frame (a source still loading, or one without a picture) the
// pointer brings the controls; a surface without controls never builds them.
TEST(VideoSurfaceControls, PointerOverThePictureBuildsThemBeforeAnyFrame) {
  struct Case {
    const char* name;
    GdkEventType type;
    bool enabled;
    bool built;
  };
  const Case cases[] = {{"move", GDK_MOTION_NOTIFY, true, true},
                        {"click", GDK_BUTTON_PRESS, true, true},
                        {"move, controls off", GDK_MOTION_NOTIFY, false, false},
                        {"click, controls off", GDK_BUTTON_PRESS, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    async::FakeClock clock;
    Gtk::Window window;
    window.set_default_size(480, 270);
    VideoSurface surface(clock);
    surface.setControlsEnabled(c.enabled);
    window.add(surface);
    auto player = std::make_shared<FakeMediaPlayer>();
    surface.setPlayer(player);
    // The duration arrives before the bar exists. The later check for 1:12 shows that a new bar
    // picks up the player's current state and does not just wait for the next report.
    player->emitDuration(72s);
    window.show_all();
    ASSERT_TRUE(test::pumpUntil([&] { return surface.picture().get_mapped(); }, 120s));
    EXPECT_EQ(findChild<VideoControls>(surface.picture()), nullptr);

    GdkEvent* event = gdk_event_new(c.type);
    event->any.window = GDK_WINDOW(g_object_ref(surface.picture().get_window()->gobj()));
    if (c.type == GDK_BUTTON_PRESS) event->button.button = 1;
    gtk_widget_event(GTK_WIDGET(surface.picture().gobj()), event);
    gdk_event_free(event);

    // Looked up without pumping in between, so the controls have to be built while the event is
    // handled, not in a later idle.
    auto* controls = findChild<VideoControls>(surface.picture());
    ASSERT_EQ(controls != nullptr, c.built);
    if (!controls) continue;
    auto* revealer = findChild<Gtk::Revealer>(surface.picture());
    EXPECT_TRUE(revealer->get_reveal_child());
    EXPECT_EQ(controls->durationLabel().get_text(), "1:12");
    // The click case has also toggled playback. Clearing the log leaves just the calls that
    // follow, and entering the full view must add none.
    player->clearCalls();
    controls->fullscreenButton().clicked();
    EXPECT_TRUE(surface.isFullscreen());
    controls->volumeButton().set_value(0.25);
    EXPECT_EQ(player->calls(), (std::vector<std::string>{"volume 25"}));
  }
}

TEST(VideoSurfaceSubtitles, ShowPlainTextInTheBuiltInStyle) {
  Gtk::Window window;
  VideoSurface surface;
  window.add(surface);
  window.show_all();
  auto& line = surface.subtitleView();
  EXPECT_FALSE(line.get_visible());

  surface.setSubtitleText("<b>Olá</b>\nmundo & cia");
  EXPECT_TRUE(line.get_visible());
  EXPECT_EQ(line.get_text(), "<b>Olá</b>\nmundo & cia");
  EXPECT_EQ(line.get_halign(), Gtk::ALIGN_CENTER);
  auto style = line.get_style_context();
  // Pango measures fonts in units of 1024 per point or pixel, so 32 is compared as 32768.
  EXPECT_EQ(style->get_font().get_size(), 32 * Pango::SCALE);
  const auto white = style->get_color();
  // Each channel goes up to 1, so white is the one colour whose channels add up to 3.
  EXPECT_DOUBLE_EQ(white.get_red() + white.get_green() + white.get_blue(), 3.0);

  // These two bytes are not valid UTF-8, which GTK labels require. The text has to be repaired,
  // with its readable start kept.
  surface.setSubtitleText("abc\xff\xfe");
  EXPECT_TRUE(g_utf8_validate(line.get_text().c_str(), -1, nullptr));
  EXPECT_EQ(line.get_text().substr(0, 3), "abc");

  surface.setSubtitleText("");
  EXPECT_FALSE(line.get_visible());
}

// GDK reads GDK_GL once, at start-up: the test runs itself again with GL
// disabled and checks that child.
TEST(VideoSurfaceSoftware, DrawsFramesWhenGlIsUnavailable) {
  if (g_strcmp0(g_getenv("GDK_GL"), "disable") != 0) {
    runAgainWithoutGl("VideoSurfaceSoftware.DrawsFramesWhenGlIsUnavailable");
    return;
  }

  Gtk::Window window;
  window.set_default_size(320, 180);
  VideoSurface surface;
  surface.setControlsEnabled(false);
  window.add(surface);
  auto player = makePlayer();
  surface.setPlayer(player);
  window.show_all();
  int frames = 0;
  surface.signalFrameRendered().connect([&] { ++frames; });
  test::await(player->openLocalFile(clip(), false));

  // What the drawing area paints, drawn into an image of our own.
  auto litShare = [&] {
    // Has the drawing area paint itself into an image in memory, because this path has no GL
    // framebuffer to read back.
    auto* area = findChild<Gtk::DrawingArea>(surface.picture());
    const int width = area->get_allocated_width();
    const int height = area->get_allocated_height();
    auto image = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
    gtk_widget_draw(GTK_WIDGET(area->gobj()), Cairo::Context::create(image)->cobj());
    // Cairo may hold back drawing, so it has to be flushed before the pixels are read directly.
    image->flush();
    size_t lit = 0;
    for (int y = 0; y < height; ++y) {
      // The stride is in bytes and may include padding, so rows are stepped by it and not by width
      // times four.
      const auto* row = reinterpret_cast<const uint32_t*>(image->get_data() + y * image->get_stride());
      // The mask keeps the top three bits of each colour channel: 0x1f counts as dark and 0x20 as
      // lit. It also drops the top byte, which this format leaves unused.
      for (int x = 0; x < width; ++x) lit += (row[x] & 0xe0e0e0) != 0;
    }
    return static_cast<double>(lit) / (width * height);
  };
  ASSERT_TRUE(test::pumpUntil([&] { return surface.softwareRendering() && frames > 0 && litShare() > 0.5; }, 120s));

  // Bound again at once while playing: the engine takes one render context
  // at a time, and the previous one is still being freed on the worker.
  test::await(player->play());
  surface.setPlayer(nullptr);
  surface.setPlayer(player);
  // Starts the count again so that frames drawn before the rebinding cannot satisfy the wait.
  frames = 0;
  ASSERT_TRUE(test::pumpUntil([&] { return frames > 0 && litShare() > 0.5; }, 120s));
  surface.setPlayer(nullptr);
  player.reset();
  expectEnginesGone();
}

}  // namespace
}  // namespace quorlen::media
