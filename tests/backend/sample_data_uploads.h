#pragma once

#include <chrono>
#include <memory>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Where GET /cloudinary/signature sends uploads.
enum class UploadTarget { MediaService, ObjectStore };

// The upload side of the backend:
//   GET  /cloudinary/signature            upload parameters (needs a bearer token)
//   POST /v1_1/:cloud/:resource/upload    the media service: signed uploads, whole
//                                         or in chunks ("Content-Range" and
//                                         "X-Unique-Upload-Id"), and unsigned
//                                         uploads with "upload_preset"
//   PUT  /object-store/:bucket/:key       presigned object-store uploads
//   GET  /media/... and /object-store/... what was stored
// The app reaches the media service with its upload base address set to
// "<backend>/v1_1". Everything is kept in memory for the life of the backend.
//
// The returned handle slows the file routes down (the object-store PUT and
// the media-service POST): each reply leaves that much later, the backend
// staying responsive meanwhile. A client that stops sending mid-body shows up
// in TestBackend::cutShortRequests().
class UploadRoutes {
 public:
  struct State;
  explicit UploadRoutes(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void delayUploads(std::chrono::milliseconds delay);

 private:
  std::shared_ptr<State> state_;
};

UploadRoutes installUploadSampleData(TestBackend& backend, UploadTarget target = UploadTarget::MediaService);

}  // namespace quorlen::test
