// Encoder threads beside the render thread. The plug-in itself is only ever
// called from one thread; the pool only compresses frames that have already
// been copied out of its buffer.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace kmhost {

class WorkerPool {
 public:
  // workers threads; 0 runs every task at once on the caller's thread. At
  // most queueLimit tasks wait at a time: Submit blocks while the queue is
  // full, so frames cannot pile up in memory faster than they are encoded.
  WorkerPool(unsigned workers, std::size_t queueLimit);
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

 private:
  void Enqueue(std::function<void()> task);
  void Work();

  std::mutex mutex_;
  std::condition_variable taskReady_;
  std::condition_variable spaceFree_;
  std::deque<std::function<void()>> queue_;
  std::size_t queueLimit_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The number of threads --jobs auto means: every hardware thread, the render
// thread being one of them.
unsigned AutoJobs();

}  // namespace kmhost
