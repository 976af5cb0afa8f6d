// An EntryHost for tests (it records every message as "CODE insert insert",
// answers questions as told and gives up at once on a busy file) and the
// field table of the store tests.
#pragma once

#include <string>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/entry_host.h"

namespace tolmeris::test {

class RecordingEntryHost : public EntryHost {
 public:
  void message(const char* code, const std::string& first, const std::string& second) override {
    std::string m = code;
    if (!first.empty()) m += " " + first;
    if (!second.empty()) m += " " + second;
    messages.push_back(m);
  }
  bool confirm(const char* code) override {
    questions.push_back(code);
    return answer;
  }
  bool waitForFile(const std::string& path) override {
    waits.push_back(path);
    return false;
  }
  // The codes alone, in order.
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.substr(0, 4));
    return out;
  }

  std::vector<std::string> messages, questions, waits;
  bool answer = true;
};

// The field table of the store tests: an alphanumeric title of 50, a full text of 20.
inline std::vector<definition::FieldEntry> entryTestFields() {
  definition::FieldEntry title;
  title.number = 1, title.name = "Titolo", title.code = "TIT", title.length = 50, title.type = 4;
  definition::FieldEntry text;
  text.number = 2, text.name = "Testo", text.code = "TES", text.length = 20, text.type = 1;
  return {title, text};
}

}  // namespace tolmeris::test
