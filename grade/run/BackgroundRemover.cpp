/*
 * Removes folders with TreeRemover on one thread, which the first add starts, fed by a
 * mutex-guarded queue; wake signals work or shutdown, idle signals that everything is removed.
 */
#include "BackgroundRemover.h"

#include "TreeRemover.h"

BackgroundRemover::~BackgroundRemover() {
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Set under the lock so that work() cannot miss it; the thread still empties the queue before
    // it returns.
    ending = true;
  }
  wake.notify_all();
  if (thread.joinable()) thread.join();
}

void BackgroundRemover::add(const std::string& folder) {
  if (folder.empty()) return;
  {
    std::unique_lock<std::mutex> lock(mutex);
    queue.push_back(folder);
    if (!thread.joinable()) thread = std::thread([this] { work(); });
  }
  wake.notify_all();
}

void BackgroundRemover::finish() {
  std::unique_lock<std::mutex> lock(mutex);
  // removing keeps this waiting while the last folder taken off the queue is still being removed.
  idle.wait(lock, [this] { return queue.empty() && !removing; });
}

void BackgroundRemover::work() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return ending || !queue.empty(); });
    // What was handed over is removed before the thread ends.
    if (queue.empty()) return;
    const std::string folder = std::move(queue.front());
    queue.pop_front();
    removing = true;
    lock.unlock();
    TreeRemover::remove(folder);
    lock.lock();
    removing = false;
    if (queue.empty()) idle.notify_all();
  }
}
