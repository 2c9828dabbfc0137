#pragma once

#include <filesystem>

#include <gdkmm/pixbuf.h>
#include <glibmm/refptr.h>
#include <sigc++/sigc++.h>

#include "platform/async/task.h"

namespace quorlen::services {

// One opened camera: its live picture and recording to a file. Frames and
// every other signal arrive on the main loop. Recordings are kept in a private
// folder of the controller, removed when the controller goes.
class CameraController {
 public:
  virtual ~CameraController() = default;

  // Width over height of the live picture.
  virtual double aspectRatio() const = 0;
  virtual bool isRecordingVideo() const = 0;
  // Fails with ServiceError; the live picture goes on.
  virtual async::Task<void> startVideoRecording() = 0;
  // Ends the recording and gives its finished file. Fails with ServiceError
  // when nothing is being recorded or the file could not be finished.
  virtual async::Task<std::filesystem::path> stopVideoRecording() = 0;

  // The latest frame of the live picture; frames that come faster than the
  // main loop takes them are dropped.
  sigc::signal<void(const Glib::RefPtr<Gdk::Pixbuf>&)>& signalFrame() { return frame_; }

 private:
  sigc::signal<void(const Glib::RefPtr<Gdk::Pixbuf>&)> frame_;
};

}  // namespace quorlen::services
