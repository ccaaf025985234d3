#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// Removes folders done with (earlier results replaced, students' unpacked
// archives, workers' folders) on a thread of its own, so the batch goes on
// checking deadlines, sampling memory and starting workers however long a
// folder takes to go: a student's archive may unpack to thousands of
// folders. Workers are forked beside the thread; they never touch it.
class BackgroundRemover {
 public:
  BackgroundRemover() = default;
  // Waits for every folder handed over to be removed.
  ~BackgroundRemover();
  BackgroundRemover(const BackgroundRemover&) = delete;
  BackgroundRemover& operator=(const BackgroundRemover&) = delete;

  // Hands `folder` over to be removed (TreeRemover); returns at once.
  void add(const std::string& folder);
  // Returns once every folder handed over so far is removed.
  void finish();

 private:
  void work();
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<std::string> queue;
  bool removing = false;  // the thread is removing one taken off the queue
  bool ending = false;
  std::thread thread;
};
