#include "NearestName.h"

#include <algorithm>
#include <cctype>

namespace {
std::string lower(const std::string& text) {
  std::string out;
  for (char c : text) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

size_t edits(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}
}  // namespace

std::string nearestName(const std::string& typed, const std::vector<std::string>& names) {
  const std::string word = lower(typed);
  // Dashes and underscores only join words: "--" alone holds nothing.
  const bool hasLetters =
      std::any_of(word.begin(), word.end(), [](char c) { return std::isalnum((unsigned char)c); });
  if (!hasLetters) return "";
  // A word of three letters or more held in a name, or a name held in the
  // word, is what was meant, however far apart they are by edits; when
  // several names hold it, none is more likely than the others.
  std::string holder;
  int holders = 0;
  for (const std::string& name : names) {
    const std::string candidate = lower(name);
    if (candidate == word) return name;
    if (word.size() >= 3 &&
        (candidate.find(word) != std::string::npos || word.find(candidate) != std::string::npos)) {
      holder = name;
      ++holders;
    }
  }
  if (holders > 0) return holders == 1 ? holder : "";
  std::string best;
  size_t bestEdits = std::max<size_t>(2, word.size() / 2) + 1;
  for (const std::string& name : names) {
    size_t n = edits(word, lower(name));
    if (n < bestEdits) {
      best = name;
      bestEdits = n;
    }
  }
  return best;
}

std::string didYouMean(const std::string& typed, const std::vector<std::string>& names) {
  std::string name = nearestName(typed, names);
  return name.empty() ? "" : " (did you mean \"" + name + "\"?)";
}
