/*
 * Lays out the steps of a script as a plain text table. FormatSummary first turns each Step into a
 * row of strings, then measures the columns, and only then formats, because padding needs the
 * widest cell of the whole column. A count of steps and failures closes the text.
 */
#include "summary.h"

#include <algorithm>

namespace sgacli {

namespace {

// The ignored flag matters only for a step that failed.
std::string Status(const Step& step) {
  if (step.ok) return "ok";
  return step.ignored ? "FAILED (ignored)" : "FAILED";
}

std::string PadRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string FormatSummary(const std::string& scriptName, const std::vector<Step>& steps, int stoppedAtLine) {
  const std::vector<std::string> header = {"line", "command", "event", "code", "errCode/result", "status", "note"};
  std::vector<std::vector<std::string>> rows;
  std::size_t failed = 0;
  for (const Step& step : steps) {
    // Ignored failures are counted here too, so the total can exceed zero for a script that ran to
    // its end.
    if (!step.ok) ++failed;
    rows.push_back({std::to_string(step.line), step.command, step.event, step.code, step.result, Status(step),
                    step.note});
  }
  // Each row must have as many cells as the header, in the same order: row[c] and numeric[c] are
  // indexed by the header's columns. A header counts towards the width, so "code" keeps its column
  // at least 4 wide.
  std::vector<std::size_t> width(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) {
    width[c] = header[c].size();
    for (const auto& row : rows) width[c] = std::max(width[c], row[c].size());
  }
  // Numbers are right-aligned, words left-aligned; the note is last and
  // takes what room it needs.
  const std::vector<bool> numeric = {true, false, true, true, true, false, false};
  auto format = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) line += "  ";
      const bool last = c + 1 == cells.size();
      line += last ? cells[c] : numeric[c] ? PadLeft(cells[c], width[c]) : PadRight(cells[c], width[c]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
  };

  std::string text = "summary of " + scriptName + ":\n";
  text += format(header);
  for (const auto& row : rows) text += format(row);
  text += std::to_string(steps.size()) + (steps.size() == 1 ? " step, " : " steps, ") + std::to_string(failed) +
          " failed";
  if (stoppedAtLine > 0) text += "; the script stopped at line " + std::to_string(stoppedAtLine);
  text += "\n";
  return text;
}

}  // namespace sgacli
