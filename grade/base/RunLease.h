#pragma once

#include <string>

// The owner marker of a run's private folder, and the lease that keeps it.
// Runs on several machines (or in containers, or on the nodes of a cluster)
// may share a report folder and a $TMPDIR: a process id means something
// only to a run on the same kernel and in the same PID namespace, so the
// marker names those too. A run judges a folder of its own host and
// namespace by its process (a killed run's folder goes at once); any other
// by its lease, which the owner renews while it lives: the folder is
// abandoned only when its lease is older than leaseSeconds().
class RunLease {
 public:
  // The marker's file name in a run folder.
  static const char* const kMarker;

  // Writes the marker into `folder` and renews its lease until release().
  // False with the reason when it cannot be written.
  static bool mark(const std::string& folder, std::string& error);
  // Stops renewing `folder`'s lease (before the folder is removed).
  static void release(const std::string& folder);
  // Whether `folder` was left by a run that is gone: its process is gone
  // (same host and namespace), or its lease ran out (anywhere else, or a
  // marker that names no host). A marker that cannot be read counts as a
  // lease started when the folder last changed.
  static bool abandoned(const std::string& folder);
  // How long a lease lasts without renewal: 10 minutes, or the seconds in
  // $VEXEL_GRADE_LEASE_SECONDS (for tests).
  static double leaseSeconds();
};
