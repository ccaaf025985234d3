#pragma once

#include <cstddef>
#include <vector>

class SignalDispatcher;

// A listener callback: the dispatcher that changed and the user data given
// when the listener was added. Neither is owned by the dispatcher.
using ListenerCallback = void (*)(SignalDispatcher* sender, void* userData);

// Keeps an ordered list of listeners and calls all of them, synchronously and
// in the order they were added, whenever dispatch() runs.
class SignalDispatcher {
 public:
  virtual ~SignalDispatcher() = default;

  void addListener(ListenerCallback callback, void* userData);
  // Removes only the first listener with this callback; user data is not
  // compared, since each callback is registered at most once by the panel.
  void removeListener(ListenerCallback callback);
  void dispatch();

  std::size_t listenerCount() const { return listeners.size(); }

 private:
  struct Listener {
    ListenerCallback callback;
    void* userData;
  };
  std::vector<Listener> listeners;
};
