#include "platform/async/offload.h"

#include <gio/gio.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::async::detail {
namespace {

using Holder = std::shared_ptr<OffloadJobBase>;

void work(GTask* task, gpointer, gpointer data, GCancellable*) {
  static_cast<OffloadJobBase*>(data)->run();
  // The job may be freed on the loop from here on: touch nothing after this.
  g_task_return_boolean(task, TRUE);
}

void finished(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<Holder> hold(static_cast<Holder*>(data));
  if (auto waiter = std::exchange((*hold)->waiter, {})) waiter.resume();
}

}  // namespace

void OffloadJobBase::start(std::shared_ptr<OffloadJobBase> job) {
  // Only the completion callback owns the job, so it is released on the main
  // loop and never on the worker; the worker borrows it until it returns.
  OffloadJobBase* raw = job.get();
  auto task = glib::ObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, &finished, new Holder(std::move(job))));
  g_task_set_task_data(task.get(), raw, nullptr);
  g_task_run_in_thread(task.get(), &work);
}

}  // namespace quorlen::async::detail
