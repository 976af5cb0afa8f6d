// The repair of an interrupted update, timed on a database of `records`
// record texts of about 5 KB (words from a vocabulary of 5,000), indexed with
// word positions (a chain of one adjacency block per record and word):
// - the undo of a journal of `images` before-images, key records and record
//   lists in turn (the bulk of a deletion's or a modification's journal);
// - the positions of `reindex` records derived again (journal records of
//   kind 10), with the chains already right (the walk alone), and after the
//   records' positions were changed (a new block per word).
//
//   replay_bench [--dir D] [--records 2000] [--images 10000] [--reindex 200]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;

namespace {

// The steady clock only moves forward, so a change of the system time during a run cannot distort
// a figure.
double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Replaces the whole file and ends the program on any failure, so callers go on without checking.
// The file object goes out of scope on return, before a replay opens the same file.
void put(FileSystem& fs, const std::string& path, const std::string& bytes) {
  auto f = fs.open(path, OpenMode::createAlways, Share::none);
  if (!f || !f->write(0, bytes.data(), bytes.size()) || !f->flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Writes n * 7919 + 3 in base 20 with letters as digits, lowest first, for 4 to 11 letters, then
// appends n in decimal. No letter is a digit, so the ending alone keeps words distinct. For n = 0
// the value 3 gives d, the rest is padded with a, and the word is daaa0. The longest has 11
// letters and 4 digits, which fits the 20-byte key.
std::string wordOf(size_t n) {
  static const char letters[] = "abcdefghilmnoprstuvz";
  std::string w;
  for (size_t v = n * 7919 + 3; w.size() < 4 + n % 8; v /= 20) w.push_back(letters[v % 20]);
  return w + std::to_string(n);
}

// Sets up the same start for each replay: the journal file written anew, fdef.def held without
// sharing and its first byte blanked. The callers' clocks start before this call, so their figures
// include writing the journal. The definition file must stay open until the replay returns, since
// the database structure refers to it.
recovery::Outcome replayJournal(FileSystem& fs, const std::string& folder, const std::string& journal) {
  put(fs, folder + journal::kFileName, journal);
  auto def = fs.open(folder + "fdef.def", OpenMode::readWrite, Share::none);
  char blank = ' ';
  def->write(0, &blank, 1);
  recovery::Database db{fs, folder, *def, 1, 1252};
  return recovery::replay(db, [](const char* code, const std::string& insert) {
    std::fprintf(stderr, "message %s %s\n", code, insert.c_str());
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t records = 2000, images = 10000, reindex = 200;
  // Options are read in pairs of name and value; an unknown name is skipped together with its
  // value, and a last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--images")) images = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--reindex")) reindex = std::strtoull(argv[i + 1], nullptr, 10);
  }
  // The reindex phases read the text and overwrite the entry of each record they name, so they
  // cannot go past the last record.
  reindex = std::min(reindex, records);
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  const std::string folder = dir + "\\tolm_001\\";
#else
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  const std::string folder = dir + "/tolm_001/";
#endif
  fs.makeDirectory(folder.substr(0, folder.size() - 1));

  // Record texts: 700 words each, one field.
  constexpr size_t kVocabulary = 5000, kWords = 700;
  // The fixed seed makes the same options build the same database; the generator later goes on to
  // choose the before-images.
  std::mt19937 random(7);
  std::string pnt, text;
  std::vector<std::string> texts;
  for (size_t r = 0; r < records; ++r) {
    std::string value;
    // Exactly one space stands between words, and the indexing loop below relies on it to cut the
    // text at the same places.
    for (size_t w = 0; w < kWords; ++w) value += (w ? " " : "") + wordOf(random() % kVocabulary);
    texts.push_back(value);
    const std::string stored = records::composeRecordText({value});
    records::RecordPnt e;
    e.textOffset = static_cast<int32_t>(text.size());
    e.textLength = static_cast<int32_t>(stored.size());
    uint8_t bytes[records::kPntEntrySize];
    records::packPnt(e, bytes);
    pnt.append(reinterpret_cast<char*>(bytes), sizeof bytes);
    text += stored;
  }
  put(fs, folder + "fpnt.pnt", pnt);
  put(fs, folder + "ftext.ind", text);

  definition::Definition d;
  d.header = definition::makeHeader("Bench", 1, 1, 2025, 0, 0, 0, {});
  d.options = definition::makeOptions();
  // Records are numbered from 1, so the next free number is one more than their count.
  d.setOptionLong(definition::kNextRecord, static_cast<int32_t>(records + 1));
  d.setOptionByte(definition::kWordPositions, 1);
  definition::FieldEntry title;
  title.number = 1;
  title.name = "Testo";
  title.code = "TES";
  title.type = kFullText;
  title.length = 2000;
  d.fields = {title};
  put(fs, folder + "fdef.def", definition::writeDefinition(d));

  // The key index, its record lists and the chains, as indexing writes them.
  std::map<std::string, std::vector<keyindex::Occurrence>, bool (*)(const std::string&, const std::string&)> keys(
      [](const std::string& a, const std::string& b) { return compareKeyTexts(a, b) < 0; });
  // Positions start again at 1 in each record, and record numbers are one above the index into the
  // texts. The last word has no space after it, so its end is the text's end, and the step past it
  // stops the loop.
  for (size_t r = 0; r < records; ++r) {
    int32_t position = 0;
    size_t at = 0;
    while (at < texts[r].size()) {
      size_t end = texts[r].find(' ', at);
      if (end == std::string::npos) end = texts[r].size();
      keys[texts[r].substr(at, end - at)].push_back({static_cast<int32_t>(r + 1), ++position});
      at = end + 1;
    }
  }
  std::string index, pool, chains;
  size_t blocks = 0;
  // The map is ordered by the key comparison, not by plain bytes, so this walk writes the index
  // records in that order.
  for (auto& [key, occurrences] : keys) {
    // Sorting brings the occurrences of one record together, which both the record list and the
    // blocks need. Occurrences (3,5), (3,40) and (7,2) give the list 3, 7, a count of 2 records
    // and 3 occurrences, and two blocks.
    keyindex::sortOccurrences(occurrences);
    std::vector<int32_t> list;
    for (const auto& o : occurrences) {
      if (list.empty() || list.back() != o.record) list.push_back(o.record);
    }
    keyindex::KeyEntry e;
    // Both offsets are the current ends of the pool and of the chains, so they must be taken
    // before this key's list and blocks are appended.
    e.postings = static_cast<int32_t>(pool.size());
    e.records = static_cast<int32_t>(list.size());
    e.occurrences = static_cast<int32_t>(occurrences.size());
    e.adjacency = static_cast<int32_t>(chains.size());
    keyindex::appendRecordList(pool, list);
    for (size_t from = 0; from < occurrences.size();) {
      size_t to = from;
      while (to < occurrences.size() && occurrences[to].record == occurrences[from].record) ++to;
      const std::span<const keyindex::Occurrence> one(occurrences.data() + from, to - from);
      // The blocks of a key follow one another without a gap, so a block of b bytes starting at s
      // names s + b as the next one. The last block of the chain names -1.
      const int32_t next =
          to < occurrences.size() ? static_cast<int32_t>(chains.size() + keyindex::adjacencyBlockBytes(one)) : -1;
      keyindex::appendAdjacencyBlock(chains, one, next);
      ++blocks;
      from = to;
    }
    // Every index record has the same size, which lets the undo below find record k by
    // multiplication.
    std::string record(20 + keyindex::kEntryBytes, '\0');
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(record.data()), 20, key, e);
    index += record;
  }
  put(fs, folder + "find1.ind", index);
  put(fs, folder + "fstrbin1.pnt", pool);
  put(fs, folder + "fadj1.ind", chains);
  std::printf("database: %zu records of %zu bytes, %zu keys, %zu adjacency blocks (%zu bytes)\n", records,
              texts.empty() ? 0 : texts[0].size(), keys.size(), blocks, chains.size());

  // Undo: key records and their lists in turn, as they stand (nothing changes).
  std::string journal;
  const size_t keyRecord = 20 + keyindex::kEntryBytes;
  for (size_t i = 0; i < images; ++i) {
    const size_t k = random() % keys.size();
    // Each image is a copy of the bytes the files already hold, so the undo does its full writing
    // but leaves the database right for the phases that follow.
    journal::RecordRecovery r;
    r.database = 1;
    r.field = 1;
    r.operation = 1;
    if (i % 2 == 0) {
      r.kind = journal::kKeyIndex;
      r.offset = static_cast<int32_t>(k * keyRecord);
      r.data = index.substr(k * keyRecord, keyRecord);
    } else {
      // The key's own entry tells where its record list starts and, through its record count, how
      // many bytes it takes.
      const auto e = keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(index.data() + k * keyRecord), 20);
      r.kind = journal::kPostingLists;
      r.offset = e.postings;
      r.data = pool.substr(static_cast<size_t>(e.postings), keyindex::recordListBytes(static_cast<size_t>(e.records)));
    }
    journal += journal::encodeRecord(r);
  }
  auto start = std::chrono::steady_clock::now();
  auto outcome = replayJournal(fs, folder, journal);
  double s = seconds(start);
  // A replay that does not end as repaired is marked on its line and the bench goes on.
  std::printf("undo of %zu before-images (%zu bytes of journal): %.3f s, %.0f records/s%s\n", images, journal.size(), s,
              images / s, outcome == recovery::Outcome::repaired ? "" : " (FAILED)");

  // Positions derived again for records 1..reindex, the chains already right.
  journal.clear();
  for (size_t r = 1; r <= reindex; ++r) {
    // These journal records carry a record number and no saved bytes, so the replay has to work
    // the positions out from the stored text.
    journal::RecordRecovery k{1, 1, journal::kReindexRecord, 0, 1, static_cast<int32_t>(r), {}};
    journal += journal::encodeRecord(k);
  }
  start = std::chrono::steady_clock::now();
  outcome = replayJournal(fs, folder, journal);
  s = seconds(start);
  std::printf("positions of %zu records checked (chains right): %.3f s, %.1f records/s%s\n", reindex, s, reindex / s,
              outcome == recovery::Outcome::repaired ? "" : " (FAILED)");

  // The same after the records' texts moved every word by one place: each
  // word of each record gets its block written anew.
  std::string moved = text;
  // This phase must come after the one above, which needs the stored texts to agree with the
  // chains.
  std::string movedPnt = pnt;
  for (size_t r = 0; r < reindex; ++r) {
    // The added full stop takes a place of its own, so a word at position 1 is now at position 2
    // and no stored position matches. The words stay the same, so the keys and record lists still
    // hold.
    const std::string stored = records::composeRecordText({". " + texts[r]});
    records::RecordPnt e;
    e.textOffset = static_cast<int32_t>(moved.size());
    e.textLength = static_cast<int32_t>(stored.size());
    // The new text goes to the end of the file and only the entry is redirected to it; the old
    // text stays where it was, so the offsets of the other records remain valid.
    records::packPnt(e, reinterpret_cast<uint8_t*>(movedPnt.data() + r * records::kPntEntrySize));
    moved += stored;
  }
  put(fs, folder + "ftext.ind", moved);
  put(fs, folder + "fpnt.pnt", movedPnt);
  start = std::chrono::steady_clock::now();
  // The journal is the one of the previous phase, so the two times differ only by the work the
  // changed texts cause.
  outcome = replayJournal(fs, folder, journal);
  s = seconds(start);
  uint64_t grown = 0;
  fs.open(folder + "fadj1.ind", OpenMode::read)->size(&grown);
  // The growth is counted from the size the chains had when first written, so it covers whatever
  // all three replays added.
  std::printf("positions of %zu records written anew: %.3f s, %.1f records/s, adjacency file +%llu bytes%s\n", reindex,
              s, reindex / s, static_cast<unsigned long long>(grown - chains.size()),
              outcome == recovery::Outcome::repaired ? "" : " (FAILED)");
  return 0;
}
