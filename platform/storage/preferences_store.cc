/*
 * Keeps all preferences in one JSON object in memory and saves it whole. A setter changes the
 * object at once, raises `generation` and queues an idle write; its task finishes when `settled`
 * reaches that generation. The write works on a snapshot in a worker thread, and onWritten brings
 * the outcome back to the loop, resumes waiting tasks and schedules newer changes. flush() does
 * the same work on the calling thread, and the destructor uses it to save what is left. The object
 * and the waiter list belong to the main thread, while `fileMutex` guards the file and `onDisk`.
 */
#include "platform/storage/preferences_store.h"

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <limits>
#include <mutex>

#include <gio/gio.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/async/glib_ptr.h"
#include "platform/log/log.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/directories.h"

namespace quorlen::storage {

using Json = nlohmann::ordered_json;

namespace {

// Far above anything the app stores; refuses to pull a runaway file into memory.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

// Lives inside a PersistAwaiter, and `waiters` holds its address. `registered` tells the awaiter's
// destructor whether it must still be taken off that list.
struct Waiter {
  std::uint64_t generation;
  std::coroutine_handle<> handle;
  bool ok = false;
  bool registered = false;
};

void requireText(std::string_view key, const Json& value) {
  // The writer would refuse invalid UTF-8 later; check now, while the caller
  // can still be told and nothing has changed.
  try {
    (void)Json(std::string(key)).dump();
    (void)value.dump();
  } catch (const Json::type_error&) {
    // The key is quoted only when it is valid itself, which keeps the error message readable text.
    bool keyIsText = g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr);
    throw StorageError("Cannot store preference" + (keyIsText ? " \"" + std::string(key) + "\"" : std::string()) +
                       ": text is not valid UTF-8");
  }
}

}  // namespace

// Held by the store, by a running write job and by each PersistAwaiter, so it can outlive the
// store.
struct PreferencesStore::Shared : std::enable_shared_from_this<Shared> {
  std::filesystem::path file;
  Json data = Json::object();

  // Main thread only.
  std::uint64_t generation = 0;  // bumped by every change
  std::uint64_t settled = 0;     // every change up to here has an outcome
  // Outcome reported to tasks that have nothing to wait for.
  bool lastOk = true;
  bool writing = false;
  bool closed = false;
  guint idleSource = 0;
  std::vector<Waiter*> waiters;

  // Shared with the writer thread. Held across a whole file replace, so
  // flush() and a background write never interleave and an older state
  // never replaces a newer one.
  std::mutex fileMutex;
  // Newest generation known to be in the file. It starts at 0 like `generation`, so a store that
  // was never changed is never written.
  std::uint64_t onDisk = 0;

  ~Shared() {
    // The idle callback holds a bare pointer to this object, so it must not outlive it.
    if (idleSource) g_source_remove(idleSource);
  }

  struct WriteJob {
    std::shared_ptr<Shared> shared;
    std::string content;
    std::uint64_t generation;
  };

  bool assign(std::string_view key, Json value) {
    requireText(key, value);
    auto it = data.find(std::string(key));
    // An equal value leaves `generation` alone, so no write follows.
    if (it != data.end() && *it == value) return false;
    data[std::string(key)] = std::move(value);
    ++generation;
    return true;
  }

  // The pointer leads into `data` and is valid only until the next change.
  const Json* find(std::string_view key) const {
    auto it = data.find(std::string(key));
    return it == data.end() ? nullptr : &*it;
  }

  // Coalesces the changes made in one loop iteration into one write.
  void scheduleWrite() {
    // During a write nothing is queued, because onWritten calls this again. A failed write also
    // counts as settled, so it is tried again only after another change or by flush().
    if (closed || writing || idleSource || generation <= settled) return;
    idleSource = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<Shared*>(data);
          self->idleSource = 0;
          self->startWrite();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  void startWrite() {
    if (closed || writing || generation <= settled) return;
    writing = true;
    // Serialized here because the worker must not read `data`, which may change meanwhile; the
    // generation records which state the text holds.
    auto* job = new WriteJob{shared_from_this(), data.dump(2), generation};
    auto task = glib::ObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, &Shared::onWritten, nullptr));
    g_task_set_task_data(
        task.get(), job, +[](gpointer p) { delete static_cast<WriteJob*>(p); });
    g_task_run_in_thread(task.get(), &Shared::writeInThread);
  }

  // Returns an empty string on success, else the reason.
  std::string writeThrough(std::uint64_t target, const std::string& content) {
    std::lock_guard lock(fileMutex);
    // Example: flush() saves generation 5 while a job for generation 3 waits for the lock. The job
    // then finds `onDisk` at 5, leaves the file alone and reports success.
    if (onDisk >= target) return {};
    try {
      AtomicFile::write(file, content);
    } catch (const std::exception& e) {
      // Handed back as text, since an exception must not escape into GLib's C code from the
      // worker.
      return e.what();
    }
    onDisk = target;
    return {};
  }

  static void writeInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<WriteJob*>(data);
    std::string error = job->shared->writeThrough(job->generation, job->content);
    // Nothing may touch the job after returning: its owner runs on the loop.
    if (error.empty()) {
      g_task_return_boolean(task, TRUE);
    } else {
      g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.c_str());
    }
  }

  static void onWritten(GObject*, GAsyncResult* result, gpointer) {
    GTask* task = G_TASK(result);
    auto* job = static_cast<WriteJob*>(g_task_get_task_data(task));
    // Taken here so the last reference never drops on the worker thread.
    std::shared_ptr<Shared> self = std::move(job->shared);
    glib::ErrorPtr error;
    bool ok = g_task_propagate_boolean(task, error.out());
    if (!ok) log::warning(std::string("Preferences not saved: ") + error->message);
    // Cleared before settling, so a task resumed there can schedule a write for its own change.
    // The call after settling picks up changes made while the write ran.
    self->writing = false;
    self->settle(job->generation, ok);
    self->scheduleWrite();
  }

  // Resumes, oldest first, every task waiting for a change up to `upTo`.
  void settle(std::uint64_t upTo, bool ok) {
    // A late result for an older state must not replace a newer one: if flush() has settled 5, a
    // background result for 3 changes neither `lastOk` nor `settled`.
    if (upTo >= settled) lastOk = ok;
    settled = std::max(settled, upTo);
    for (;;) {
      // A resumed task may make changes or destroy other waiting tasks.
      auto it = std::min_element(waiters.begin(), waiters.end(),
                                 [](const Waiter* a, const Waiter* b) { return a->generation < b->generation; });
      if (it == waiters.end() || (*it)->generation > upTo) return;
      Waiter* w = *it;
      // Taken off the list before resuming, because the resumed task destroys the awaiter that
      // contains `w`.
      waiters.erase(it);
      w->registered = false;
      w->ok = ok;
      w->handle.resume();
    }
  }

  // Blocks the caller, also while a background write holds the lock. The pending idle write is
  // dropped because this one covers it. After a failed write `onDisk` is still behind, so the same
  // generation is tried again.
  bool flush() {
    if (idleSource) {
      g_source_remove(idleSource);
      idleSource = 0;
    }
    std::uint64_t target = generation;
    std::string error = writeThrough(target, data.dump(2));
    if (!error.empty()) log::warning("Preferences not saved: " + error);
    settle(target, error.empty());
    return error.empty();
  }
};

class PreferencesStore::PersistAwaiter {
 public:
  PersistAwaiter(std::shared_ptr<Shared> shared, std::uint64_t generation)
      : shared_(std::move(shared)), waiter_{generation, {}} {}
  // Moving must happen before await_suspend, as the list would keep the old address.
  PersistAwaiter(PersistAwaiter&& other) noexcept : shared_(std::move(other.shared_)), waiter_(other.waiter_) {
    waiter_.registered = false;
  }
  PersistAwaiter& operator=(PersistAwaiter&&) = delete;
  ~PersistAwaiter() {
    if (waiter_.registered) std::erase(shared_->waiters, &waiter_);
  }

  bool await_ready() const noexcept { return waiter_.generation <= shared_->settled; }
  void await_suspend(std::coroutine_handle<> h) {
    waiter_.handle = h;
    waiter_.registered = true;
    shared_->waiters.push_back(&waiter_);
  }
  // A null handle means the task never suspended, so the latest outcome applies: setting an equal
  // value after a failed save yields false.
  bool await_resume() const noexcept { return waiter_.handle ? waiter_.ok : shared_->lastOk; }

 private:
  std::shared_ptr<Shared> shared_;
  Waiter waiter_;
};

std::filesystem::path PreferencesStore::defaultPath() {
  return std::filesystem::path(g_get_user_data_dir()) / Directories::kApplicationId / "shared_preferences.json";
}

std::unique_ptr<PreferencesStore> PreferencesStore::open(std::filesystem::path file) {
  auto shared = std::make_shared<Shared>();
  shared->file = file;
  auto fail = [&](const std::string& why) {
    return StorageError("Cannot open preferences " + file.string() + ": " + why);
  };

  std::error_code ec;
  // An error here is ignored; the read below reports it, or accepts a missing file.
  auto size = std::filesystem::file_size(file, ec);
  if (!ec && size > kMaxFileSize) throw fail("the file is too large (" + std::to_string(size) + " bytes)");

  glib::CharsPtr contents;
  gsize length = 0;
  glib::ErrorPtr error;
  if (!g_file_get_contents(file.c_str(), contents.out(), &length, error.out())) {
    // A missing file gives an empty store, and the file is not created until something is saved.
    if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) throw fail(error->message);
  } else {
    std::string text(contents.get(), length);
    contents.reset();
    Json parsed;
    try {
      parsed = Json::parse(text);
    } catch (const Json::exception& e) {
      throw fail(std::string("not valid JSON: ") + e.what());
    }
    if (!parsed.is_object()) throw fail(std::string("expected a JSON object, found ") + parsed.type_name());
    shared->data = std::move(parsed);
  }
  return std::unique_ptr<PreferencesStore>(new PreferencesStore(std::move(shared)));
}

PreferencesStore::PreferencesStore(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

PreferencesStore::~PreferencesStore() {
  // Set before flushing, so neither tasks resumed by it nor a background write that ends later can
  // start another write.
  shared_->closed = true;
  shared_->flush();
}

const std::filesystem::path& PreferencesStore::path() const { return shared_->file; }

std::optional<std::string> PreferencesStore::getString(std::string_view key) const {
  const Json* v = shared_->find(key);
  // As in the other typed getters, a value of another type reads as absent and is not converted.
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> PreferencesStore::getBool(std::string_view key) const {
  const Json* v = shared_->find(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> PreferencesStore::getInt(std::string_view key) const {
  const Json* v = shared_->find(key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  // Larger numbers, from 9223372036854775808 up, would turn negative in the conversion.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return v->get<std::int64_t>();
}

std::optional<double> PreferencesStore::getDouble(std::string_view key) const {
  const Json* v = shared_->find(key);
  // A stored 3 gives nullopt, a stored 3.0 gives 3.0.
  if (!v || !v->is_number_float()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::vector<std::string>> PreferencesStore::getStringList(std::string_view key) const {
  const Json* v = shared_->find(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // One item that is not a string rejects the whole list.
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

bool PreferencesStore::containsKey(std::string_view key) const { return shared_->find(key) != nullptr; }

std::vector<std::string> PreferencesStore::keys() const {
  std::vector<std::string> out;
  // In insertion order, which ordered_json keeps.
  for (const auto& [key, value] : shared_->data.items()) out.push_back(key);
  return out;
}

async::Task<bool> PreferencesStore::setString(std::string key, std::string value) {
  // Not a coroutine: the change is made, and bad text throws, during the call itself, whether or
  // not the task is awaited.
  return shared_->assign(key, Json(std::move(value))) ? changed() : unchanged();
}

async::Task<bool> PreferencesStore::setBool(std::string key, bool value) {
  return shared_->assign(key, Json(value)) ? changed() : unchanged();
}

async::Task<bool> PreferencesStore::setInt(std::string key, std::int64_t value) {
  return shared_->assign(key, Json(value)) ? changed() : unchanged();
}

async::Task<bool> PreferencesStore::setDouble(std::string key, double value) {
  if (!std::isfinite(value)) {
    // Checks the key first, so the message below can quote it. JSON has no NaN or infinity; the
    // writer would emit null.
    requireText(key, Json());
    throw StorageError("Cannot store preference \"" + key + "\": the number is not finite");
  }
  return shared_->assign(key, Json(value)) ? changed() : unchanged();
}

async::Task<bool> PreferencesStore::setStringList(std::string key, std::vector<std::string> values) {
  return shared_->assign(key, Json(std::move(values))) ? changed() : unchanged();
}

async::Task<bool> PreferencesStore::remove(std::string key) {
  if (shared_->data.erase(key) == 0) return unchanged();
  ++shared_->generation;
  return changed();
}

async::Task<bool> PreferencesStore::clear() {
  if (shared_->data.empty()) return unchanged();
  // An empty object rather than null, since open() refuses a file that holds anything else.
  shared_->data = Json::object();
  ++shared_->generation;
  return changed();
}

bool PreferencesStore::flush() { return shared_->flush(); }

async::Task<bool> PreferencesStore::changed() {
  shared_->scheduleWrite();
  // The generation is read now, so the task waits for this change and not for later ones.
  return persisted(shared_, shared_->generation);
}

// Nothing new to save, but an earlier change may still be on its way.
async::Task<bool> PreferencesStore::unchanged() { return persisted(shared_, shared_->generation); }

async::Task<bool> PreferencesStore::persisted(std::shared_ptr<Shared> shared, std::uint64_t generation) {
  // `shared` is taken by value, so the waiting task does not depend on the store staying alive.
  co_return co_await PersistAwaiter(std::move(shared), generation);
}

}  // namespace quorlen::storage
