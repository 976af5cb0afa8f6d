/*
 * Walks the key index files that exist for the given fields and rebuilds in memory which records
 * and positions their keys hold. A key's entry leads to a postings chain in one of two shared pool
 * files, which gives the records, and, where the index keeps adjacency, to a second chain that
 * gives the positions. Mismatches are non-fatal expectations, so decoding goes on after one and
 * the returned model may then be partial.
 */
#include "index_decoding.h"

#include <gtest/gtest.h>

#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::test {

DecodedIndexes decodeIndexes(MemoryFileSystem& fs, const std::string& folder,
                             const std::vector<definition::FieldEntry>& fields, bool positions) {
  DecodedIndexes out;
  auto lists = fs.open(folder + "/fstrbin1.pnt", OpenMode::read);
  auto runs = fs.open(folder + "/fstrbin2.pnt", OpenMode::read);
  for (const auto& f : fields) {
    const int subs = f.type == kStructure ? static_cast<int>(f.subFields.size()) : 0;
    // A structure with 3 sub-fields runs sub 1, 2, 3; any other field, or a structure without
    // sub-fields, runs once with sub 0.
    for (int sub = subs ? 1 : 0; sub <= subs; ++sub) {
      for (int kind : {0, 1}) {
        const std::string name = keyindex::keyIndexFileName(f.number, sub, kind);
        auto index = fs.open(folder + "/" + name, OpenMode::read);
        // An absent index file is no failure here: its keys are just missing from the model.
        if (!index) continue;
        const size_t K = keyindex::keyLength(f, sub);
        const bool adjacency = positions && keyindex::keepsAdjacency(f.type, sub, kind);
        auto adj = adjacency ? fs.open(folder + "/" + keyindex::adjacencyFileName(f.number, sub), OpenMode::read) : nullptr;
        EXPECT_EQ(adjacency, adj != nullptr) << name;
        std::string previous;
        bool first = true;
        EXPECT_EQ(keyindex::forEachKey(
                      *index, K,
                      [&](std::string_view key, const keyindex::KeyEntry& e) {
                        // Strictly below, so a repeated key fails as well as one out of order.
                        EXPECT_TRUE(first || compareKeyTexts(previous, key) < 0) << name << " " << key;
                        first = false;
                        previous = key;
                        // getKey's search finds every key where it lies.
                        EXPECT_GE(keyindex::findKey(*index, K, key), 0) << name << " " << key;
                        const IndexKey id{name, std::string(key)};
                        std::vector<int32_t> records;
                        File& pool = e.pool == keyindex::Pool::recordList ? *lists : *runs;
                        // A key whose last record went (a dead key, until the
                        // reorganisation) has no postings to read.
                        if (e.records > 0)
                          EXPECT_EQ(keyindex::readPostings(pool, e.postings, e.pool, &records), keyindex::ReadStatus::ok)
                              << name << " " << key;
                        out.counts[id] = {e.records, e.occurrences};
                        auto& entry = out.model[id];
                        // Makes an empty position list per record; a record listed twice collapses
                        // into one.
                        for (int32_t r : records) entry[r];
                        if (adj) {
                          std::map<int32_t, std::vector<int32_t>> seen;
                          EXPECT_EQ(keyindex::walkAdjacency(*adj, e.adjacency,
                                                            [&](int32_t r, std::span<const int32_t> p) {
                                                              seen[r].assign(p.begin(), p.end());
                                                            }),
                                    keyindex::ReadStatus::ok);
                          EXPECT_EQ(seen.size(), entry.size()) << name << " " << key;
                          // A record found only in the adjacency chain is added here, and one
                          // found only in the postings keeps an empty list; the size check above
                          // reports unequal numbers of records.
                          for (auto& [r, p] : seen) entry[r] = p;
                        } else {
                          for (auto& [r, p] : entry) p.assign(1, 0);  // no positions stored
                        }
                        return true;
                      }),
                  keyindex::ReadStatus::ok);
      }
    }
  }
  return out;
}

}  // namespace tolmeris::test
