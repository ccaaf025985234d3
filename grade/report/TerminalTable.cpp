#include "TerminalTable.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "TerminalText.h"

void TerminalTable::printHeader(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    nameWidth = std::max(nameWidth, TerminalText::width(TerminalText::visible(name)));
  if (nameWidth > 40) nameWidth = 40;
  std::string pad(nameWidth - TerminalText::width("SUBMISSION"), ' ');
  printf("SUBMISSION%s  %-13s  %-7s  %s\n", pad.c_str(), "STATUS", "CASES", "WORST CASE");
  fflush(stdout);
}

void TerminalTable::printRow(const std::string& submission, const Row& row) {
  clearProgress();
  // A student's name and texts are shown, never obeyed by the terminal.
  std::string name = TerminalText::visible(submission);
  size_t width = TerminalText::width(name);
  std::string pad(width < nameWidth ? nameWidth - width : 0, ' ');
  char cases[32];
  snprintf(cases, sizeof cases, "%d/%d", row.passed, row.total);
  std::string last;
  if (row.worstShare >= 0) {
    last = row.worstCase + " (" + row.figures + " differ)";
  } else {
    last = row.message;
  }
  if (row.skipped) last += " [up to date]";
  printf("%s%s  %-13s  %-7s  %s\n", name.c_str(), pad.c_str(),
         TerminalText::visible(row.status).c_str(), cases, TerminalText::visible(last).c_str());
  fflush(stdout);
}

void TerminalTable::showProgress(int done, int total, double elapsed, double longest,
                                 double timeout) {
  if (!isatty(STDERR_FILENO) || total < 2) return;
  const double estimate = done > 0 ? elapsed / done * (total - done) : 0;
  const int left = static_cast<int>(estimate + 0.5);
  // A submission still grading after the time the estimate leaves for
  // everything is slow: the estimate would say "00:00 left" while it runs
  // on, so its own time is shown instead. Within a second: the estimate
  // counts from the batch's start, a worker from its own, a little later.
  if (longest >= 2 && longest + 1 >= estimate)
    fprintf(stderr, "\r\033[K%d/%d done, one still grading after %d s (the timeout is %g s)", done,
            total, int(longest), timeout);
  else if (done == 0)  // no time measured yet to tell what is left
    fprintf(stderr, "\r\033[K%d/%d done", done, total);
  else
    fprintf(stderr, "\r\033[K%d/%d done, %02d:%02d left", done, total, left / 60, left % 60);
  fflush(stderr);
  progressShown = true;
}

void TerminalTable::clearProgress() {
  if (!progressShown) return;
  fputs("\r\033[K", stderr);
  progressShown = false;
}
