// SPDX-License-Identifier: MIT
// Encoder threads beside the render thread. The plug-in itself is only ever
// called from one thread; the pool only compresses frames that have already
// been copied out of its buffer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace km::host {

class WorkerPool {
 public:
  // workers threads; 0 runs every task at once on the caller's thread. At
  // most queueLimit tasks wait at a time, so frames cannot pile up in memory
  // faster than they are encoded. While the queue is full, Submit runs the
  // oldest waiting task on the caller's thread instead of idling, unless
  // inOrder is set: then tasks run one after the other in submission order
  // (with one worker), and Submit waits.
  //
  // A thread the system refuses to start (a process or address-space limit)
  // is not an error: the pool goes on with the threads it has, down to none,
  // and says so on standard error when ReportThreadShortfall was asked for.
  WorkerPool(unsigned workers, std::size_t queueLimit, bool inOrder = false);
  // Drops the tasks that have not started and joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  template <typename Task>
  auto Submit(Task task) -> std::future<std::invoke_result_t<Task>> {
    using Result = std::invoke_result_t<Task>;
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
    std::future<Result> result = packaged->get_future();
    if (threads_.empty()) {
      (*packaged)();
    } else {
      Enqueue([packaged] { (*packaged)(); });
    }
    return result;
  }

  unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

  // Whether pools made from now on say when they start fewer threads than
  // asked (--verbose).
  static void ReportThreadShortfall(bool report);

 private:
  void Enqueue(std::function<void()> task);
  void Work();

  std::mutex mutex_;
  std::condition_variable taskReady_;
  std::condition_variable spaceFree_;
  std::deque<std::function<void()>> queue_;
  std::size_t queueLimit_;
  bool inOrder_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The futures of tasks submitted to a pool, in order: a task's exception is
// rethrown by the first call after it has finished, so a failure (a missing
// directory, a full disk) is reported promptly.
class PendingTasks {
 public:
  // Keeps the task's future and collects those that are done.
  void Add(std::future<void> task) {
    pending_.push_back(std::move(task));
    while (!pending_.empty() &&
           pending_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      TakeFront();
    }
  }
  // Waits for every task.
  void Wait() {
    while (!pending_.empty()) TakeFront();
  }

 private:
  void TakeFront() {
    std::future<void> front = std::move(pending_.front());
    pending_.pop_front();
    front.get();
  }
  std::deque<std::future<void>> pending_;
};

// The number of threads --jobs auto means: every CPU this process may use
// (its affinity mask and CPU quota), the render thread being one of them.
unsigned AutoJobs();

}  // namespace km::host
