#include "SignalDispatcher.h"

void SignalDispatcher::addListener(ListenerCallback callback, void* userData) {
  listeners.push_back({callback, userData});
}

void SignalDispatcher::removeListener(ListenerCallback callback) {
  for (auto it = listeners.begin(); it != listeners.end(); ++it) {
    if (it->callback == callback) {
      listeners.erase(it);
      return;
    }
  }
}

void SignalDispatcher::dispatch() {
  // Index loop on purpose: a listener is not allowed to change the list, and
  // an index keeps a misbehaving one from invalidating an iterator.
  for (size_t i = 0; i < listeners.size(); ++i) listeners[i].callback(this, listeners[i].userData);
}
