// What the link browser makes of a record's links (layer 1): the record
// links it lists, the list's lines by label or by link, the targets of a
// chosen line, and the history of the records shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/link_chain.h"

namespace tolmeris::links {

// One record link of the shown record (VoceLegame).
struct VoceLegame {
  std::string label;     // at most 30 characters
  std::string database;  // at most 20 characters
  int32_t record = 0;
  bool operator==(const VoceLegame&) const = default;
};

// The valid whole-record links of a chain in chain order; span and file
// links are passed over.
std::vector<VoceLegame> recordLinks(const std::vector<Link>& chain);

// The list by label: each label once, in chain order, labels that differ
// only in case counting as one (the first spelling met).
std::vector<std::string> labelLines(const std::vector<VoceLegame>& links);
// The list by link: "%s - record %ld" for each link.
std::vector<std::string> linkLines(const std::vector<VoceLegame>& links);
std::string linkLine(std::string_view database, int32_t record);

// One record the browser may show (DestinazioneLegame).
struct Destinazione {
  std::string database;
  int32_t record = 0;
  bool operator==(const Destinazione&) const = default;
};

// The targets of a label: every link whose label equals it exactly.
std::vector<Destinazione> targetsOfLabel(const std::vector<VoceLegame>& links, std::string_view label);
// The target of a line by link, split at its last '-': nullopt when the
// line has not that form.
std::optional<Destinazione> targetOfLinkLine(std::string_view line);

// Lower case of the code pages of the suite, for comparing labels.
std::string foldCase(std::string_view text);

}  // namespace tolmeris::links
