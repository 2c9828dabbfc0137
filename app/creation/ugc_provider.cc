/*
 * Carries a video tip from upload to moderation and publishes its loading flag, progress, error
 * text and pending list to listeners. Submission checks the title, uploads the thumbnail if there
 * is one, then the video, and last sends the record that holds the resulting addresses. Operations
 * take the current generation at their start and compare it after waiting, because a session
 * change resets the shared state under them. A result from an older generation is dropped without
 * touching that state.
 */
#include "app/creation/ugc_provider.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "app/creation/ugc_service.h"

namespace quorlen::app {
namespace {

std::string withoutExceptionPrefixes(std::string text) {
  static constexpr std::string_view kPrefix = "Exception: ";
  // The search resumes at the place just erased, so back-to-back prefixes go too: "Exception:
  // Exception: x" becomes "x". Matches later in the text are also removed.
  for (std::size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at)) {
    text.erase(at, kPrefix.size());
  }
  return text;
}

// A missing key gives an empty string, which lets the caller test absent and empty values in one
// check.
std::string uploadedValue(const services::StorageService::UploadResult& result, const char* key) {
  auto found = result.find(key);
  return found == result.end() ? std::string() : found->second;
}

// The type checks come before get, which would throw on a value that is not a string, so malformed
// entries just count as no match.
bool holdsId(const nlohmann::json& tip, const std::string& key, const std::string& id) {
  if (!tip.is_object()) return false;
  auto value = tip.find(key);
  return value != tip.end() && value->is_string() && value->get<std::string>() == id;
}

}  // namespace

UgcProvider::UgcProvider(services::UgcService& ugc, services::StorageService& storage)
    : ugc_(ugc), storage_(storage), sessionListener_(ugc.auth().sessionChanges().addListener([this] { reset(); })) {}

void UgcProvider::reset() {
  // Raising the generation is what makes operations still waiting see themselves as outdated;
  // clearing the fields alone would let them write old results back.
  ++generation_;
  pendingVideos_.clear();
  pendingVideosFailed_ = false;
  error_.reset();
  isLoading_ = false;
  uploadProgress_ = 0.0;
  notifyListeners();
}

void UgcProvider::finish() {
  isLoading_ = false;
  notifyListeners();
}

async::Task<bool> UgcProvider::submitUgcVideo(Submission submission) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  isLoading_ = true;
  uploadProgress_ = 0.0;
  error_.reset();
  notifyListeners();
  std::string failure;
  try {
    async::Task<bool> run = runSubmission(std::move(submission));
    bool stored = co_await run;
    // The lifetime test must come first, since reading generation_ needs a living object. An
    // outdated run also skips finish(), as the loading flag may now belong to a newer operation.
    if (!alive.alive() || generation != generation_) co_return false;
    if (!stored) error_ = "Falha ao salvar metadados do vídeo no servidor.";
    finish();
    co_return stored;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive.alive() || generation != generation_) co_return false;
  // A taken title, thrown as DUPLICATE_TITLE by runSubmission, ends up here as "Erro de upload:
  // DUPLICATE_TITLE".
  error_ = "Erro de upload: " + withoutExceptionPrefixes(failure);
  finish();
  co_return false;
}

// The steps that end the submission by throwing; a step that finds the
// holder gone or the session changed gives false without going further.
async::Task<bool> UgcProvider::runSubmission(Submission submission) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  auto stale = [&] { return !alive.alive() || generation != generation_; };

  bool available = co_await ugc_.checkTitleAvailability(submission.title);
  if (stale()) co_return false;
  if (!available) throw std::runtime_error("DUPLICATE_TITLE");

  std::optional<std::string> thumbnailUrl;
  if (submission.thumbnailBytes) {
    async::Task<services::StorageService::UploadResult> thumbnailUpload =
        storage_.uploadBytesWithProgress(std::move(*submission.thumbnailBytes), "thumb_" + submission.fileName + ".jpg",
                                         "image/jpeg", "thumbnails", nullptr, "image");
    services::StorageService::UploadResult thumbnail = co_await thumbnailUpload;
    if (stale()) co_return false;
    thumbnailUrl = uploadedValue(thumbnail, "url");
  }

  // Captures copies, unlike stale above, because the storage service takes over this callback and
  // it must not depend on the coroutine's locals.
  services::StorageService::Progress onProgress = [this, alive, generation](double fraction) {
    if (!alive.alive() || generation != generation_) return;
    uploadProgress_ = fraction;
    notifyListeners();
  };
  async::Task<services::StorageService::UploadResult> videoUpload =
      storage_.uploadWithProgress(submission.filePath, std::move(onProgress));
  services::StorageService::UploadResult video = co_await videoUpload;
  if (stale()) co_return false;
  services::UgcService::Submission record;
  record.url = uploadedValue(video, "url");
  record.publicId = uploadedValue(video, "public_id");
  // Both values are required, so an upload that returns without either one ends here, before any
  // record is sent.
  if (record.url.empty() || record.publicId.empty()) throw std::runtime_error("Falha no upload para o Cloudinary");
  record.description = std::move(submission.description);
  record.tags = std::move(submission.tags);
  record.thumbnailUrl = std::move(thumbnailUrl);
  record.title = std::move(submission.title);
  async::Task<bool> send = ugc_.submitUgcVideo(std::move(record));
  co_return co_await send;
}

async::Task<void> UgcProvider::fetchPendingVideos() {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  isLoading_ = true;
  error_.reset();
  notifyListeners();
  std::optional<nlohmann::json> list;
  std::string failure;
  bool threw = false;
  try {
    list = co_await ugc_.getPendingVideos();
  } catch (const std::exception& e) {
    threw = true;
    failure = e.what();
  }
  if (!alive.alive() || generation != generation_) co_return;
  // Assumes failure until an array arrives. On the failing paths the earlier list stays in place,
  // with this flag marking it.
  pendingVideosFailed_ = true;
  if (threw) {
    error_ = "Erro de rede: " + failure;
  } else if (list && list->is_array()) {
    pendingVideos_.assign(list->begin(), list->end());
    pendingVideosFailed_ = false;
  } else {
    error_ = "Erro ao buscar vídeos pendentes.";
  }
  finish();
}

async::Task<bool> UgcProvider::moderateVideo(std::string status, std::string id,
                                             std::optional<std::string> rejectionReason) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  isLoading_ = true;
  error_.reset();
  notifyListeners();
  bool done = false;
  std::optional<std::string> failure;
  try {
    // The id is not moved, unlike the other arguments, because the removal below still needs it
    // after the wait.
    done = co_await ugc_.moderateVideo(id, std::move(status), std::move(rejectionReason));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive.alive() || generation != generation_) co_return false;
  if (failure) {
    error_ = "Erro de conexão: " + *failure;
  } else if (done) {
    // Drops the moderated tip locally, without fetching the list again. The id may match either
    // key, and entries are kept when the service reports false or throws.
    std::erase_if(pendingVideos_, [&id](const nlohmann::json& tip) {
      return holdsId(tip, "public_id", id) || holdsId(tip, "_id", id);
    });
  } else {
    error_ = "Falha ao processar moderação.";
  }
  finish();
  co_return done;
}

}  // namespace quorlen::app
