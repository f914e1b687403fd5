/*
 * Runs tasks on a fixed set of threads fed by one bounded queue. Enqueue and Work share the queue
 * and the stop flag under one mutex, and each wakes the other through its own condition variable.
 */
#include "host/worker_pool.h"

namespace kmhost {

// A limit of 0 would leave Enqueue waiting for space that never comes, so it becomes 1.
WorkerPool::WorkerPool(unsigned workers, std::size_t queueLimit)
    : queueLimit_(queueLimit < 1 ? 1 : queueLimit) {
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();  // their futures report a broken promise, which nobody waits for
  }
  taskReady_.notify_all();
  spaceFree_.notify_all();
  // A task already running is finished first, so this can take as long as that task.
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Enqueue(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  spaceFree_.wait(lock, [this] { return queue_.size() < queueLimit_ || stopping_; });
  if (stopping_) return;
  queue_.push_back(std::move(task));
  lock.unlock();
  taskReady_.notify_one();
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      taskReady_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    spaceFree_.notify_one();
    // A packaged task keeps its exception for the future; nothing escapes.
    task();
  }
}

unsigned AutoJobs() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace kmhost
