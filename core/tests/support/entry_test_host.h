// An EntryHost for tests: it records every message as "CODE insert insert",
// answers questions as told and gives up at once on a busy file.
#pragma once

#include <string>
#include <vector>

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

}  // namespace tolmeris::test
