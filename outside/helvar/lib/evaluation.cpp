#include "evaluation.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "value_encoding.h"

namespace tolmeris::query::engine {

std::vector<Target> Evaluator::wordTargets(const definition::FieldEntry& owner, int subField, Span span) {
  std::vector<Target> out;
  auto add = [&](const definition::FieldEntry& f, int sub) {
    const uint16_t type = sub == 0 ? f.type : f.subFields[static_cast<size_t>(sub - 1)].type;
    Target t;
    t.field = f.number;
    t.subField = sub;
    t.kind = sub == 0 && valueIndexHoldsWords(type) ? keyindex::kValueKey : keyindex::kWordKey;
    t.keyLength = keyindex::keyLength(f, sub);
    for (const auto& o : out)
      if (!(o < t) && !(t < o)) return;
    out.push_back(t);
  };
  add(owner, subField);
  if (span == Span::extended) {
    for (const auto& f : *context_.settings.fields) {
      if (f.type == kFullText || f.type == kTextFile || (f.type >= kAlphanumericSpan && f.type <= kDbLinkSpan))
        add(f, 0);
    }
  }
  return out;
}

RecordSet Evaluator::evaluateSlots(const Target& t, const std::vector<WordSlot>& slots,
                                   const std::vector<int32_t>* within) {
  if (slots.empty()) return RecordSet::everything();
  std::vector<std::vector<KeyEntry>> keys(slots.size());
  std::vector<std::vector<int32_t>> postingsOf(slots.size());
  std::vector<size_t> order(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    keys[i] = keys_.matchingKeys(t, slots[i].pattern);
    order[i] = i;
  }
  // Rarest first: the estimate is the keys' record counts.
  auto estimate = [&](size_t i) {
    int64_t n = 0;
    for (const auto& e : keys[i]) n += e.records;
    return n;
  };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return estimate(a) < estimate(b); });
  std::vector<int32_t> candidates;
  // The records the next slot is looked up among: `within` until a slot
  // was looked up (not copied), then the candidates.
  const std::vector<int32_t>* among = within;
  bool firstSet = !within;
  auto samePostings = [&](size_t a, size_t b) {
    return std::equal(
        keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(),
        [](const KeyEntry& x, const KeyEntry& y) { return x.postings == y.postings && x.pool == y.pool; });
  };
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    if (!firstSet && among->empty()) break;
    // A word met again adds nothing to the intersection.
    if (std::any_of(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k),
                    [&](size_t j) { return samePostings(j, i); }))
      continue;
    candidates = firstSet ? postings_.records(keys[i]) : postings_.records(keys[i], among);
    among = &candidates;
    firstSet = false;
  }
  if (slots.size() == 1 || !context_.settings.wordPositions || candidates.empty()) return {candidates, false};
  // Slot by slot, in order: the positions of the next slot are looked up
  // only for the candidates whose earlier slots still stand in order, so a
  // long phrase walks the chains of its later words for fewer records. A
  // word that comes back in the phrase ("legge ... legge") names the same
  // chains: its table serves every slot of it while the candidates are the
  // same.
  auto sameChains = [](const std::vector<KeyEntry>& a, const std::vector<KeyEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const KeyEntry& x, const KeyEntry& y) { return x.adjacency == y.adjacency; });
  };
  std::vector<PositionTable> tables(slots.size());
  std::vector<size_t> tableFor(slots.size());  // the candidates' count a slot's table was made for
  auto tableOf = [&](size_t i, const std::vector<int32_t>& alive) -> const PositionTable& {
    for (size_t j = 0; j < i; ++j)
      if (tableFor[j] == alive.size() && sameChains(keys[j], keys[i])) return tables[j];
    tables[i] = positions_.table(t, keys[i], alive);
    tableFor[i] = alive.size();
    return tables[i];
  };
  // The candidates still alive, and the positions each reached with the
  // slots so far (the first slot's table, then what each slot left).
  std::vector<int32_t> alive = candidates;
  const PositionTable* reached = &tableOf(0, alive);
  PositionTable left;
  std::vector<int32_t> next;
  for (size_t i = 1; i < slots.size() && !alive.empty(); ++i) {
    const PositionTable& pos = tableOf(i, alive);
    // After the last slot only the records count: one position a record ends its look.
    const bool last = i + 1 == slots.size();
    std::vector<int32_t> survivors;
    PositionTable stands;
    stands.begin.push_back(0);
    for (size_t c = 0; c < alive.size(); ++c) {
      const auto reach = reached->of(c);
      next.clear();
      // Both lists ascend: one cursor on the first reached position within
      // the gap before q serves every q, in one pass.
      const int64_t gap = slots[i].gap;
      size_t from = 0;
      for (int32_t q : pos.of(c)) {
        while (from < reach.size() && reach[from] < q - gap) ++from;
        if (from == reach.size()) break;
        bool ok;
        if (slots[i].ordered) {
          ok = reach[from] < q;
        } else {
          size_t after = from;
          while (after < reach.size() && reach[after] == q) ++after;
          ok = reach[from] < q || (after < reach.size() && reach[after] <= q + gap);
        }
        if (ok) {
          next.push_back(q);
          if (last) break;
        }
      }
      if (next.empty()) continue;
      survivors.push_back(alive[c]);
      if (last) continue;
      stands.values.insert(stands.values.end(), next.begin(), next.end());
      stands.begin.push_back(static_cast<uint32_t>(stands.values.size()));
    }
    alive.swap(survivors);
    left = std::move(stands);
    reached = &left;
  }
  // Every record still alive had some position reached by each slot.
  return {alive, false};
}

bool Evaluator::fieldTerm(const QueryNode& n, RecordSet* out, const std::vector<int32_t>* within) {
  int field = 0, subField = 0;
  const definition::FieldEntry* owner = nullptr;
  const definition::FieldEntry* f = context_.findCode(n.code, &field, &subField, &owner);
  if (!f) return context_.fail("A092", n.code);
  if ((f->type == kYearWithEra || f->type == kTwoYearsWithEra) && (n.negated || n.compare != Compare::equal))
    return context_.fail("S005");
  if (n.value == "~") {
    *out = RecordSet::everything();
    return true;
  }
  const bool wordsWanted =
      n.compare == Compare::equal && (n.span != Span::none || (subField == 0 && valueIndexHoldsWords(f->type)));
  RecordSet s;
  if (wordsWanted && n.value.find_first_not_of('$') != std::string::npos) {
    const auto slots = wordSlots(n.value, context_.settings.wordOptions);
    if (slots.empty()) {
      s = RecordSet::noCondition();  // every word left out by the indexes
    } else {
      for (const Target& t : wordTargets(*owner, subField, n.span))
        s = orSets(std::move(s), evaluateSlots(t, slots, within));
    }
  } else {
    Target t;
    t.field = field;
    t.subField = subField;
    t.kind = keyindex::kValueKey;
    t.keyLength = keyindex::keyLength(*owner, subField);
    KeyPattern p;
    std::string value = n.value;
    if (f->type == kDictionary && context_.settings.translatePath && value != "~" && value.find('$') != 0) {
      // A path with a "$" is a prefix of the codes below its levels.
      const size_t dollar = value.find('$');
      std::string key;
      if (context_.settings.translatePath(*f, std::string_view(value).substr(0, dollar), &key))
        value = dollar == std::string::npos ? key : key + "$";
    } else if (value.find('$') != 0) {
      value = encodeValue(f->type, t.keyLength, value);
    }
    if (!valuePattern(value, n.compare, &p)) {
      s = RecordSet::everything();
    } else {
      std::vector<Target> targets{t};
      if (n.span == Span::extended && p.kind == KeyPattern::any) targets = wordTargets(*owner, subField, n.span);
      for (const Target& each : targets) {
        std::vector<KeyEntry> keys = keys_.matchingKeys(each, p);
        if (keys.empty() && f->type == kNormativeLink) keys = keys_.linkedActKeys(each, p);
        // A citation as a key list shows it names no key as written.
        if (keys.empty() && (f->type == kLawReference || f->type == kNormativeLink) &&
            (p.kind == KeyPattern::exact || p.kind == KeyPattern::prefix || p.kind == KeyPattern::wildcard))
          keys = keys_.citedKeys(each, p, f->type);
        s = orSets(std::move(s), {postings_.records(keys, within), false});
      }
    }
  }
  // Every road above looks the term up among `within` only.
  s.among = within && !n.negated && !s.complement && !s.neutral;
  *out = n.negated ? negate(std::move(s)) : std::move(s);
  return true;
}

bool Evaluator::proximity(const QueryNode& n, int depth, RecordSet* out) {
  std::vector<WordSlot> slots;
  const definition::FieldEntry* f = nullptr;
  int subField = 0;
  Span span = Span::none;
  RecordSet extra = RecordSet::noCondition();
  const int32_t distance = std::max(1, n.distance);
  for (const QueryNode& m : n.members) {
    if (m.kind != NodeKind::field || m.negated || m.compare != Compare::equal) {
      RecordSet s;
      if (!evaluate(m, depth + 1, &s)) return false;
      extra = andSets(std::move(extra), std::move(s));
      continue;
    }
    int mf = 0, ms = 0;
    const definition::FieldEntry* owner = nullptr;
    const definition::FieldEntry* e = context_.findCode(m.code, &mf, &ms, &owner);
    if (!e) return context_.fail("A092", m.code);
    if (!f) {
      f = owner;
      subField = ms;
      span = m.span;
    }
    auto ws = wordSlots(m.value, context_.settings.wordOptions);
    for (size_t i = 0; i < ws.size(); ++i) {
      if (i == 0) {
        ws[i].gap = slots.empty() ? 0 : distance;
        ws[i].ordered = n.kind == NodeKind::adjacent;
      }
      slots.push_back(std::move(ws[i]));
    }
  }
  RecordSet s = RecordSet::noCondition();
  if (f && !slots.empty()) {
    s = RecordSet{};
    for (const Target& t : wordTargets(*f, subField, span)) s = orSets(std::move(s), evaluateSlots(t, slots));
  }
  *out = andSets(std::move(s), std::move(extra));
  return true;
}

int64_t Evaluator::wordTermEstimate(const QueryNode& m) {
  constexpr int64_t kUnknown = INT64_MAX;
  // Folded keys are found by a scan of the whole index: not for an estimate.
  if (context_.settings.caseInsensitive || m.kind != NodeKind::field || m.negated || m.compare != Compare::equal ||
      m.span != Span::none || m.value.find_first_of("$?~") != std::string::npos)
    return kUnknown;
  int field = 0, subField = 0;
  const definition::FieldEntry* owner = nullptr;
  const definition::FieldEntry* f = context_.findCode(m.code, &field, &subField, &owner);
  if (!f || subField != 0 || !valueIndexHoldsWords(f->type)) return kUnknown;
  const auto slots = wordSlots(m.value, context_.settings.wordOptions);
  if (slots.empty()) return kUnknown;
  const Target t = wordTargets(*owner, subField, m.span).front();
  int64_t least = kUnknown;
  for (const WordSlot& slot : slots) {
    int64_t n = 0;
    for (const KeyEntry& e : keys_.matchingKeys(t, slot.pattern)) n += std::max(e.records, 0);
    least = std::min(least, n);
  }
  return least;
}

bool Evaluator::evaluate(const QueryNode& n, int depth, RecordSet* out, const std::vector<int32_t>* within) {
  if (depth > 200) return context_.fail("Q086");
  switch (n.kind) {
    case NodeKind::field:
      return fieldTerm(n, out, within);
    case NodeKind::adjacent:
    case NodeKind::near:
      return proximity(n, depth, out);
    case NodeKind::any: {
      RecordSet s = RecordSet::noCondition();
      std::vector<QueryNode> expanded;
      if (n.expansion != Expansion::none && !thesauri_.expandedMembers(n, &expanded)) return false;
      for (const QueryNode& m : n.expansion == Expansion::none ? n.members : expanded) {
        RecordSet one;
        if (!evaluate(m, depth + 1, &one)) return false;
        s = orSets(std::move(s), std::move(one));
      }
      *out = n.negated ? negate(std::move(s)) : std::move(s);
      return true;
    }
    case NodeKind::all: {
      RecordSet s = RecordSet::noCondition();
      std::vector<const QueryNode*> members;
      for (const QueryNode& m : n.members) members.push_back(&m);
      // In a row group a negated member speaks of one row, not of the
      // field: it is checked on the rows only.
      const bool rows = n.sameLine && rows_.rowGroup(n);
      // Members that are not negated first; an empty set ends the AND (the
      // codes of the whole query were checked before the run).
      const auto plain =
          std::stable_partition(members.begin(), members.end(), [](const QueryNode* m) { return !m->negated; });
      // The rarest words first, by the record counts of their keys: the
      // terms after them are only looked up among the records left.
      std::vector<std::pair<int64_t, const QueryNode*>> ranked;
      for (auto it = members.begin(); it != plain; ++it) ranked.emplace_back(wordTermEstimate(**it), *it);
      std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t i = 0; i < ranked.size(); ++i) members[i] = ranked[i].second;
      for (const QueryNode* m : members) {
        if (rows && m->negated) continue;
        if (!s.neutral && !s.complement && s.records.empty()) break;
        RecordSet one;
        // A term after the first is only looked up among the records left.
        if (!evaluate(*m, depth + 1, &one, s.complement || s.neutral ? nullptr : &s.records)) return false;
        if (one.among) {
          one.among = false;
          s = std::move(one);  // already among the records left
        } else {
          s = andSets(std::move(s), std::move(one));
        }
      }
      if (rows && !s.neutral) {
        s = {rows_.sameRow(n, s.complement ? live_.liveRecords(s) : std::move(s.records)), false};
      }
      *out = n.negated ? negate(std::move(s)) : std::move(s);
      return true;
    }
  }
  return context_.fail("Q086");
}

bool Evaluator::check(const QueryNode& n, int depth) {
  if (depth > 200) return context_.fail("Q086");
  if (n.kind == NodeKind::field) {
    int field = 0, sub = 0;
    const definition::FieldEntry* owner = nullptr;
    const definition::FieldEntry* f = context_.findCode(n.code, &field, &sub, &owner);
    if (!f) return context_.fail("A092", n.code);
    if ((f->type == kYearWithEra || f->type == kTwoYearsWithEra) && (n.negated || n.compare != Compare::equal))
      return context_.fail("S005");
    return true;
  }
  for (const QueryNode& m : n.members)
    if (!check(m, depth + 1)) return false;
  return true;
}

}  // namespace tolmeris::query::engine
