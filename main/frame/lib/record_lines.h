// A record's plain text: each field that has a value gives a label row with
// the field's name, then one row per line of its value. Browsing the whole
// database shows records this way in an edit control; the record window
// composes them through the layout instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolmeris::frame {

struct RecordLine {
  std::string text;
  std::string field;  // code of the field whose value the row shows; empty for a label
  int32_t group = 0;  // row number, from 1
  bool label = false;
};

struct FieldLabel {
  std::string code;
  std::string name;
};

// `values` in field order, as the record text holds them (without "~").
std::vector<RecordLine> plainRecordLines(std::span<const std::string> values, std::span<const FieldLabel> fields);

}  // namespace tolmeris::frame
