/*
 * Finds the names nearest to a mistyped word. ClosestNames measures each candidate with Distance
 * and keeps those a slip or two away; when none qualifies it falls back to names that the typed
 * text begins. It then sorts, drops repeats and cuts the list short, and DidYouMean words the
 * result as a question. Nothing is kept between calls.
 */
#include "suggest.h"

#include <algorithm>

namespace sgacli {

namespace {

constexpr std::size_t kMaxSuggestions = 3;

// Edits that turn a into b: a character inserted, deleted or replaced, or
// two neighbours swapped (optimal string alignment).
std::size_t Distance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // d[i][j] is the distance between the first i characters of a and the first j of b, so row 0 and
  // column 0 are plain insertions or deletions.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap costs one edit: "ab" to "ba" gets d[0][0] + 1 = 1, where two replacements would
      // cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

}  // namespace

std::vector<std::string> ClosestNames(const std::string& typed, const std::vector<std::string>& names) {
  if (typed.empty()) return {};
  // Short names allow one slip: "ab" is two slips from too many names.
  const std::size_t allowed = typed.size() <= 4 ? 1 : 2;
  std::vector<std::pair<std::size_t, std::string>> close;
  for (const std::string& name : names) {
    const std::size_t distance = Distance(typed, name);
    // Distance 0 is the typed word itself, which is no suggestion.
    if (distance > 0 && distance <= allowed) close.emplace_back(distance, name);
  }
  if (close.empty() && typed.size() >= 3) {
    for (const std::string& name : names) {
      // All prefix matches get the same distance, so the stable sort leaves them in the order of
      // names.
      if (name.size() > typed.size() && name.compare(0, typed.size(), typed) == 0) close.emplace_back(0, name);
    }
  }
  std::stable_sort(close.begin(), close.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> found;
  for (const auto& entry : close) {
    if (std::find(found.begin(), found.end(), entry.second) != found.end()) continue;
    found.push_back(entry.second);
    if (found.size() == kMaxSuggestions) break;
  }
  return found;
}

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& names) {
  const std::vector<std::string> found = ClosestNames(typed, names);
  if (found.empty()) return std::string();
  std::string text = "did you mean ";
  for (std::size_t i = 0; i < found.size(); ++i) text += (i == 0 ? "" : " or ") + found[i];
  return text + "?";
}

}  // namespace sgacli
