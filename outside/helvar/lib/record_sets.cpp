/*
 * Combines sets of record numbers by merging ascending lists. andSets, orSets and negate carry NOT
 * as a flag and rewrite the mixed cases into a union, an intersection or a difference of the
 * listed numbers, so the full range of records is not written out. The list operations need
 * strictly ascending input, which normalise gives.
 */
#include "record_sets.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "query_engine.h"
#include "tolmeris/radix_sort.h"

namespace tolmeris::query {

void radixSort(std::vector<int32_t>* v) {
  constexpr size_t kSmall = 64;
  if (v->size() < kSmall) {
    std::sort(v->begin(), v->end());
    return;
  }
  sortNumbersByBits(*v);
}

namespace engine {

namespace {

std::vector<int32_t> unite(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  std::vector<int32_t> out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

std::vector<int32_t> subtract(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  std::vector<int32_t> out;
  out.reserve(a.size());
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

}  // namespace

void normalise(std::vector<int32_t>* v) {
  // Equal neighbours count as out of order too: {3, 5, 5} skips the sort but loses one 5, while
  // {5, 3, 5} is sorted first because unique drops only neighbours.
  if (std::adjacent_find(v->begin(), v->end(), std::greater_equal<int32_t>()) == v->end()) return;
  if (!std::is_sorted(v->begin(), v->end())) radixSort(v);
  v->erase(std::unique(v->begin(), v->end()), v->end());
}

std::vector<int32_t> intersect(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  const auto& small = a.size() <= b.size() ? a : b;
  const auto& large = a.size() <= b.size() ? b : a;
  std::vector<int32_t> out;
  out.reserve(small.size());
  // 10 numbers against 1000 (160 < 1000) are looked up by binary search, each from where the last
  // ended; 100 against 1000 are merged.
  if (small.size() * 16 < large.size()) {
    auto from = large.begin();
    for (int32_t r : small) {
      from = std::lower_bound(from, large.end(), r);
      if (from == large.end()) break;
      if (*from == r) out.push_back(r);
    }
  } else {
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  }
  return out;
}

RecordSet andSets(RecordSet a, RecordSet b) {
  // Neutral is asked first: noCondition() lists no records and would otherwise pass for the empty
  // set.
  if (a.neutral) return b;
  if (b.neutral) return a;
  if (a.complement && a.records.empty()) return b;
  if (b.complement && b.records.empty()) return a;
  if (!a.complement && !b.complement) return {intersect(a.records, b.records), false};
  // Not {1, 2} and not {2, 3} is not {1, 2, 3}.
  if (a.complement && b.complement) return {unite(a.records, b.records), true};
  const RecordSet& plain = a.complement ? b : a;
  const RecordSet& other = a.complement ? a : b;
  return {subtract(plain.records, other.records), false};
}

RecordSet orSets(RecordSet a, RecordSet b) {
  if (a.neutral) return b;
  if (b.neutral) return a;
  if (!a.complement && a.records.empty()) return b;
  if (!b.complement && b.records.empty()) return a;
  if (!a.complement && !b.complement) return {unite(a.records, b.records), false};
  if (a.complement && b.complement) return {intersect(a.records, b.records), true};
  const RecordSet& plain = a.complement ? b : a;
  const RecordSet& other = a.complement ? a : b;
  // {1} or not {1, 2} leaves out 2 alone: the complement of {1, 2} minus {1}.
  return {subtract(other.records, plain.records), true};
}

RecordSet negate(RecordSet s) {
  if (!s.neutral) s.complement = !s.complement;
  return s;
}

}  // namespace engine

}  // namespace tolmeris::query
