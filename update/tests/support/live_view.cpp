/*
 * Reads a database's key indexes, position chains and stored texts into plain maps and vectors
 * that tests can compare with ==. Both view readers walk fields, sub-fields and the two index
 * kinds in the same way, and a callback per key collects that key's data. readLiveView starts from
 * a key's postings and uses the chain only to fill in positions, while readChainView takes the
 * chain alone. Both return false with *problem set at the first unreadable piece, and the view
 * then still holds the keys read before it. describeDifference turns two unequal live views into
 * text for a test message.
 */
#include "live_view.h"

#include <sstream>

#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"

namespace tolmeris::test {

bool readLiveView(FileSystem& fs, const std::string& folder, const definition::Definition& definition, LiveView* view,
                  std::string* problem) {
  view->clear();
  auto lists = fs.open(folder + keyindex::kRecordListPool, OpenMode::read);
  auto runs = fs.open(folder + keyindex::kBitmapRunsPool, OpenMode::read);
  const bool positions = definition.optionByte(definition::kWordPositions) == 1;
  for (const auto& f : definition.fields) {
    // Sub 0 is the field itself and 1 to n are its sub-fields, so a structure with two sub-fields
    // is walked as 0, 1, 2 and other types as 0 alone.
    const int subs = f.type == kStructure ? static_cast<int>(f.subFields.size()) : 0;
    for (int sub = 0; sub <= subs; ++sub) {
      for (int kind : {0, 1}) {
        const std::string name = keyindex::keyIndexFileName(f.number, sub, kind);
        auto index = fs.open(folder + name, OpenMode::read);
        // An index file that does not open counts as having no keys, not as damage.
        if (!index) continue;
        const size_t keyLength = keyindex::keyLength(f, sub);
        if (keyLength == 0) continue;
        std::unique_ptr<File> adjacency;
        if (positions && keyindex::keepsAdjacency(f.type, sub, kind))
          adjacency = fs.open(folder + keyindex::adjacencyFileName(f.number, sub), OpenMode::read);
        // Set to false when the callback stops the walk itself. It is tested before status so that
        // the message naming the key is not replaced by the general one for the index.
        bool ok = true;
        const auto status =
            keyindex::forEachKey(*index, keyLength, [&](std::string_view key, const keyindex::KeyEntry& e) {
              if (e.postings == keyindex::kNone) return true;
              File* pool = e.pool == keyindex::Pool::recordList ? lists.get() : runs.get();
              std::vector<int32_t> records;
              // A missing pool is an error only here, when a key has postings in it; a database
              // whose keys never use that pool reads without it.
              if (!pool || keyindex::readPostings(*pool, e.postings, e.pool, &records) != keyindex::ReadStatus::ok) {
                *problem = "postings of " + std::string(key) + " in " + name;
                ok = false;
                return false;
              }
              if (records.empty()) return true;
              LiveKey& live = (*view)[{name, std::string(key)}];
              // The counts come from the key record, not from records.size(), so a count that
              // disagrees with the postings shows up in a comparison.
              live.records = e.records;
              live.occurrences = e.occurrences;
              // Gives each posted record an entry, with no positions yet, so that a record absent
              // from the chain still counts as present.
              for (int32_t r : records) live.positions[r];
              if (adjacency && e.adjacency != keyindex::kNone) {
                std::map<int32_t, std::vector<int32_t>> seen;
                if (keyindex::walkAdjacency(*adjacency, e.adjacency, [&](int32_t r, std::span<const int32_t> p) {
                      // Only the first visit of a record is kept; positions from a later visit in
                      // the same chain are dropped. readChainView joins them instead.
                      if (!seen.count(r)) seen[r].assign(p.begin(), p.end());
                    }) != keyindex::ReadStatus::ok) {
                  *problem = "adjacency of " + std::string(key) + " in " + name;
                  ok = false;
                  return false;
                }
                // Walks the posted records, not seen, so chain entries of records outside the
                // postings never enter the view.
                for (auto& [r, p] : live.positions) {
                  if (auto it = seen.find(r); it != seen.end()) p = it->second;
                }
              }
              return true;
            });
        if (!ok) return false;
        if (status != keyindex::ReadStatus::ok) {
          *problem = "index " + name;
          return false;
        }
      }
    }
  }
  return true;
}

bool readChainView(FileSystem& fs, const std::string& folder, const definition::Definition& definition,
                   ChainView* view, std::string* problem) {
  view->clear();
  // Without word positions there are no chains to read, so the empty view is a success.
  if (definition.optionByte(definition::kWordPositions) != 1) return true;
  for (const auto& f : definition.fields) {
    const int subs = f.type == kStructure ? static_cast<int>(f.subFields.size()) : 0;
    for (int sub = 0; sub <= subs; ++sub) {
      for (int kind : {0, 1}) {
        if (!keyindex::keepsAdjacency(f.type, sub, kind)) continue;
        const std::string name = keyindex::keyIndexFileName(f.number, sub, kind);
        auto index = fs.open(folder + name, OpenMode::read);
        auto adjacency = fs.open(folder + keyindex::adjacencyFileName(f.number, sub), OpenMode::read);
        const size_t keyLength = keyindex::keyLength(f, sub);
        if (!index || !adjacency || keyLength == 0) continue;
        bool ok = true;
        const auto status =
            keyindex::forEachKey(*index, keyLength, [&](std::string_view key, const keyindex::KeyEntry& e) {
              // Only the chain reference decides here; e.postings is not looked at, so a key
              // without postings can still appear in this view.
              if (e.adjacency == keyindex::kNone) return true;
              std::map<int32_t, std::vector<int32_t>> chain;
              if (keyindex::walkAdjacency(*adjacency, e.adjacency, [&](int32_t r, std::span<const int32_t> p) {
                    chain[r].insert(chain[r].end(), p.begin(), p.end());
                  }) != keyindex::ReadStatus::ok) {
                *problem = "adjacency of " + std::string(key) + " in " + name;
                ok = false;
                return false;
              }
              if (!chain.empty()) (*view)[{name, std::string(key)}] = std::move(chain);
              return true;
            });
        if (!ok) return false;
        if (status != keyindex::ReadStatus::ok) {
          *problem = "index " + name;
          return false;
        }
      }
    }
  }
  return true;
}

std::vector<std::string> recordTexts(FileSystem& fs, const std::string& folder, bool coded) {
  std::vector<std::string> out;
  auto pnt = fs.open(folder + records::kPntFile, OpenMode::read);
  auto text = fs.open(folder + records::kTextFile, OpenMode::read);
  uint64_t size = 0;
  if (!pnt || !text || !pnt->size(&size)) return out;
  // Record r is taken only if its pointer entry lies wholly within the file: three entries give r
  // = 1, 2, 3, and a partial fourth is ignored. The cast makes the product 64-bit.
  for (int32_t r = 1; static_cast<uint64_t>(r) * records::kPntEntrySize <= size; ++r) {
    const auto t = records::readRecordText(*pnt, *text, r, coded);
    // A text that does not read as ok still takes its place, so that record r stays at out[r - 1].
    out.push_back(t.status == records::TextStatus::ok ? t.text : std::string());
  }
  return out;
}

// Lists each key that differs, not just one: first the keys of a, with b's side or "none" below,
// then the keys found only in b. Equal views give an empty string.
std::string describeDifference(const LiveView& a, const LiveView& b) {
  std::ostringstream out;
  auto show = [&](const char* side, const std::pair<std::string, std::string>& id, const LiveKey& k) {
    out << side << " " << id.first << " '" << id.second << "' records " << k.records << " occurrences " << k.occurrences
        << ":";
    for (const auto& [r, p] : k.positions) {
      out << " " << r << "(";
      for (int32_t x : p) out << x << " ";
      out << ")";
    }
    out << "\n";
  };
  for (const auto& [id, k] : a) {
    auto it = b.find(id);
    if (it == b.end() || !(it->second == k)) {
      show("left ", id, k);
      if (it != b.end())
        show("right", id, it->second);
      else
        out << "right: none\n";
    }
  }
  for (const auto& [id, k] : b) {
    if (!a.count(id)) show("right only", id, k);
  }
  return out.str();
}

}  // namespace tolmeris::test
