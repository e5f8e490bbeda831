// What an error code of a failed request means and what to do about it, in
// English, beside the library's own message: the one table sga prints from
// and docs/reference.md's table of error codes is checked against.
#pragma once

#include <string>
#include <vector>

namespace sgacli {

struct FailureMeaning {
  int code = 0;         // -1: any code without an entry of its own
  const char* meaning;  // what happened
  const char* action;   // what to do
};

// Every code with an entry, in ascending order, then the entry for the rest.
const std::vector<FailureMeaning>& FailureMeanings();

// The entry of code, or the one for codes without an entry.
const FailureMeaning& MeaningOf(int code);

// The table as sga help codes prints it.
std::string FailureMeaningsText();

}  // namespace sgacli
