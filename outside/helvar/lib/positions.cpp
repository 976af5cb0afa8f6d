#include "positions.h"

#include <algorithm>
#include <limits>
#include <string>

#include "tolmeris/index_files.h"

namespace tolmeris::query::engine {

PositionTable Positions::table(const Target& t, const std::vector<KeyEntry>& keys,
                               const std::vector<int32_t>& candidates) {
  PositionTable out;
  out.begin.assign(candidates.size() + 1, 0);
  auto& file = adjacencyFiles_[{t.field, t.subField}];
  const std::string adjacencyName = context_.path(keyindex::adjacencyFileName(t.field, t.subField));
  if (!file) {
    FileStamp stamp;
    const bool stamped = context_.keptStamp(adjacencyName, &stamp);
    if (auto opened = context_.openStored(adjacencyName, stamped ? &stamp : nullptr)) {
      file = stamped ? std::move(opened) : std::make_unique<SizedFile>(std::move(opened));
      if (stamped) adjacencyStamps_[{t.field, t.subField}] = stamp;
    }
  }
  QueryCache::Impl::Chains* chains = nullptr;
  if (auto kept = adjacencyStamps_.find({t.field, t.subField}); kept != adjacencyStamps_.end())
    chains = &context_.settings.cache->impl().chainsOf(adjacencyName, kept->second);
  if (!file) {
    // Positions that a key names in a file that is not there: no answer.
    for (const KeyEntry& e : keys)
      if (e.adjacency != keyindex::kNone) context_.fail("F002", adjacencyName);
    return out;
  }
  if (candidates.empty()) return out;
  // The pieces of positions as the chains give them: a candidate's pieces
  // come in candidate order unless several keys or chained blocks name it.
  struct Piece {
    uint32_t candidate;
    uint32_t at;
    uint32_t count;
  };
  std::vector<Piece> pieces;
  std::vector<int32_t> values;
  pieces.reserve(candidates.size());
  values.reserve(candidates.size() * 4);  // a few positions a record, to start with
  bool inOrder = true;
  keyindex::ReadStatus walked = keyindex::ReadStatus::ok;
  for (const KeyEntry& e : keys) {
    if (e.adjacency == keyindex::kNone) continue;
    // Entries come by ascending record within a block: a cursor that only
    // moves forward (back to the start when a chained block starts over)
    // passes over the records that are not candidates.
    auto cursor = candidates.begin();
    int32_t last = 0;
    // Only the positions of candidates are decoded.
    auto candidate = [&](int32_t record) {
      if (record < last) cursor = candidates.begin();
      last = record;
      if (cursor == candidates.end() || *cursor > record) return false;
      if (*cursor < record) {
        // The next candidate is mostly near: a few steps, then a search.
        for (int step = 0; step < 8 && cursor != candidates.end() && *cursor < record; ++step) ++cursor;
        if (cursor != candidates.end() && *cursor < record) cursor = std::lower_bound(cursor, candidates.end(), record);
        if (cursor == candidates.end() || *cursor != record) return false;
      }
      return true;
    };
    // The lowest candidate above a record (the cursor stands at or before it).
    auto after = [&](int32_t record) {
      auto next = cursor;
      for (int step = 0; step < 4 && next != candidates.end() && *next <= record; ++step) ++next;
      if (next != candidates.end() && *next <= record) next = std::upper_bound(next, candidates.end(), record);
      return next == candidates.end() ? std::numeric_limits<int32_t>::max() : *next;
    };
    walked = walker_.walk(
        *file, e.adjacency, candidates.back(), candidate,
        [&](int32_t, std::span<const int32_t> ps) {
          const auto c = static_cast<uint32_t>(cursor - candidates.begin());
          if (!pieces.empty() && pieces.back().candidate >= c) inOrder = false;
          pieces.push_back({c, static_cast<uint32_t>(values.size()), static_cast<uint32_t>(ps.size())});
          values.insert(values.end(), ps.begin(), ps.end());
        },
        chains ? &chains->heads[e.adjacency] : nullptr, after,
        chains ? &context_.settings.cache->impl().marks : nullptr);
    if (walked != keyindex::ReadStatus::ok) {
      context_.damaged(adjacencyName);
      return out;
    }
  }
  if (inOrder) {
    // One piece a candidate, in candidate order: the array as it is.
    for (const Piece& p : pieces) out.begin[p.candidate + 1] = p.count;
    for (size_t c = 0; c < candidates.size(); ++c) out.begin[c + 1] += out.begin[c];
    out.values = std::move(values);
    for (size_t c = 0; c < candidates.size(); ++c) {
      auto from = out.values.begin() + out.begin[c], to = out.values.begin() + out.begin[c + 1];
      if (!std::is_sorted(from, to)) std::sort(from, to);
    }
    return out;
  }
  for (const Piece& p : pieces) out.begin[p.candidate + 1] += p.count;
  for (size_t c = 0; c < candidates.size(); ++c) out.begin[c + 1] += out.begin[c];
  out.values.resize(values.size());
  std::vector<uint32_t> fill(out.begin.begin(), out.begin.end() - 1);
  for (const Piece& p : pieces) {
    std::copy_n(values.begin() + p.at, p.count, out.values.begin() + fill[p.candidate]);
    fill[p.candidate] += p.count;
  }
  // A record named by several keys or blocks: its positions sorted, each once.
  std::vector<int32_t> merged;
  merged.reserve(out.values.size());
  std::vector<uint32_t> begin(candidates.size() + 1, 0);
  for (size_t c = 0; c < candidates.size(); ++c) {
    const size_t first = merged.size();
    merged.insert(merged.end(), out.values.begin() + out.begin[c], out.values.begin() + out.begin[c + 1]);
    std::sort(merged.begin() + static_cast<std::ptrdiff_t>(first), merged.end());
    merged.erase(std::unique(merged.begin() + static_cast<std::ptrdiff_t>(first), merged.end()), merged.end());
    begin[c + 1] = static_cast<uint32_t>(merged.size());
  }
  out.values = std::move(merged);
  out.begin = std::move(begin);
  return out;
}

}  // namespace tolmeris::query::engine
