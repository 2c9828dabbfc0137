#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/services/camera_controller.h"

namespace quorlen::services {

struct CameraDescription {
  std::string name;
  // What the implementation opens (a device path for V4L2).
  std::string device;
};

// The cameras of the machine. A machine without any lists none.
class CameraService {
 public:
  virtual ~CameraService() = default;

  // Never throws: a listing that fails lists nothing (logged).
  virtual async::Task<std::vector<CameraDescription>> availableCameras() = 0;
  // The camera opened and showing its live picture; fails with ServiceError.
  virtual async::Task<std::shared_ptr<CameraController>> open(CameraDescription camera) = 0;
};

}  // namespace quorlen::services
