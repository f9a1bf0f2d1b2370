// One run-time error as the kit reports it. sxERROR builds it once; the
// error dialog shows it, the log records it and the trace monitor gets its
// line from it.
#pragma once

#include <string>
#include <vector>

namespace qv::stayrix {

// The captions of a record's fields: the dialog shows them beside the values
// and the log repeats them.
struct RecordLabels {
  std::string type, module, procedure, line, number, description;
};
RecordLabels FieldLabels();

struct ErrorRecord {
  // Each value as the dialog shows it, after a leading blank.
  std::string type;         // the error's category
  std::string module;
  std::string procedure;
  std::string line;         // the line number, or that line numbers are not used
  std::string number;
  std::string description;
  // The recorded frames, outermost first, then the line that says what failed.
  std::vector<std::string> calls;
  // What the dialog's Go to button searches for: the failing source line
  // when it was found, else the procedure.
  std::string goto_text;
};

}  // namespace qv::stayrix
