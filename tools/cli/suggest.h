// "did you mean": the names closest to a mistyped one.
#pragma once

#include <string>
#include <vector>

namespace sgacli {

// The names within a typing slip of typed (a letter left out, added,
// changed, or two letters swapped; two of them for longer names), or, when
// none is, the names that start with it; at most three, closest first.
std::vector<std::string> ClosestNames(const std::string& typed, const std::vector<std::string>& names);

// "did you mean A or B?"; empty without a suggestion.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& names);

}  // namespace sgacli
