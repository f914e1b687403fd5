// SPDX-License-Identifier: MIT
#include "host/pipeline/worker_pool.h"

#include <atomic>
#include <iostream>
#include <system_error>

#include "host/common/messages.h"
#include "host/pipeline/cpu_count.h"

namespace km::host {
namespace {

std::atomic<bool> reportShortfall{false};

}  // namespace

void WorkerPool::ReportThreadShortfall(bool report) { reportShortfall.store(report); }

WorkerPool::WorkerPool(unsigned workers, std::size_t queueLimit, bool inOrder)
    : queueLimit_(queueLimit < 1 ? 1 : queueLimit), inOrder_(inOrder) {
  try {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error& e) {
    // The threads that did start take the work; with none, Submit runs each
    // task on the caller's thread. Either way every task still runs.
    if (reportShortfall.load()) {
      std::cerr << ProgramPrefix << "the system started " << threads_.size() << " of " << workers
                << " encoder threads (" << e.code().message() << "); going on with "
                << (threads_.empty() ? std::string("the render thread alone")
                                     : std::to_string(threads_.size()))
                << '\n';
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();  // their futures report a broken promise, which nobody waits for
  }
  taskReady_.notify_all();
  spaceFree_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Enqueue(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On a machine with few cores the caller's thread would otherwise sit idle
  // here; taking a task itself keeps every core encoding.
  while (!inOrder_ && queue_.size() >= queueLimit_ && !stopping_) {
    std::function<void()> oldest = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    oldest();
    lock.lock();
  }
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

unsigned AutoJobs() { return UsableCpuCount(); }

}  // namespace km::host
