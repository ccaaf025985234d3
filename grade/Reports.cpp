#include "Reports.h"

// Placeholder until the report writer lands.
bool writeClassReports(const std::string&, std::string&) { return true; }

bool writePlatformResults(const std::string&, double, const std::string&, std::string& error) {
  error = "not written yet";
  return false;
}
