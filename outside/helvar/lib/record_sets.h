// Sets of records and the algebra of AND, OR and NOT over them.
#pragma once

#include <cstdint>
#include <vector>

namespace tolmeris::query::engine {

// A set of records: the listed ones, or with `complement` every record but
// them. A `neutral` set is no condition at all: a term whose words the
// indexes leave out. It gives way to the other side of an AND or an OR, stays
// neutral when negated, and a query that is neutral as a whole finds nothing.
struct RecordSet {
  std::vector<int32_t> records;  // ascending, distinct
  bool complement = false;
  bool neutral = false;
  // The records were looked up among those an AND left before this term:
  // the AND takes them as they are.
  bool among = false;
  static RecordSet everything() { return {{}, true}; }
  static RecordSet noCondition() { return {{}, false, true}; }
};

// Ascending and distinct. One key's postings mostly come so already (the
// runs always, a list when its records were collected in order): a pass that
// finds them strictly ascending spares the sort, which only several keys, or
// a list collected or appended to out of order, still need.
void normalise(std::vector<int32_t>* v);

std::vector<int32_t> intersect(const std::vector<int32_t>& a, const std::vector<int32_t>& b);

// The sets are taken by value: a side that is every record (AND) or none
// (OR) gives the other side as it is, without a copy.
RecordSet andSets(RecordSet a, RecordSet b);
RecordSet orSets(RecordSet a, RecordSet b);
RecordSet negate(RecordSet s);

}  // namespace tolmeris::query::engine
