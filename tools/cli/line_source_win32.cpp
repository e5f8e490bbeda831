// The shell's lines on Windows: read plainly from standard input (console
// or pipe), without line editing or a history file. A console read cannot
// be waited on with a time limit, so a Ctrl-C at the prompt is seen once the
// line is in.
#include <cstdio>
#include <memory>
#include <string>

#include "line_source.h"
#include "waiting.h"

namespace sgacli {

namespace {

class PlainLineSource : public LineSource {
 public:
  Result Next(std::string* line) override {
    line->clear();
    char chunk[4096];
    bool any = false;
    while (std::fgets(chunk, sizeof chunk, stdin) != nullptr) {
      any = true;
      line->append(chunk);
      if (!line->empty() && line->back() == '\n') break;
    }
    if (TakeInterrupt()) return Result::Interrupted;
    if (!any) return Result::End;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return Result::Line;
  }

  void Remember(const std::string&, const std::string&) override {}
};

}  // namespace

std::unique_ptr<LineSource> OpenLineSource(std::FILE*, std::FILE*) { return std::make_unique<PlainLineSource>(); }

std::string HistoryFilePath() { return std::string(); }

}  // namespace sgacli
