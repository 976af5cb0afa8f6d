// Record texts: how fast the codec codes and decodes legislative-style
// record texts, and how long reading one record's text takes on a store of
// 100,000 records.
//
//   text_codec_bench [records in the store, default 100000]
//
// Prints the coder's and the decoder's throughput in MB of plain text per
// second, the compression ratio, and the time per record of reading the text
// of random records (entry, stored bytes, decoding) with the files kept
// open, and with both files opened for each record after a test of the
// database lock, as programs read a record.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/file_system.h"
#include "tolmeris/record_store.h"
#include "tolmeris/text_codec.h"
#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;
using Clock = std::chrono::steady_clock;

namespace {

// The steady clock is never set back or forward, so a change of the system time during a run
// cannot distort the figure.
double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A generator of record texts in the style of an archive of acts: kinds,
// numbers, dates, titles, a body of articles with citations and relation words.
class Corpus {
 public:
  // The seed alone fixes the sequence of draws, so repeated runs of one build measure the same
  // texts.
  explicit Corpus(uint32_t seed) : random_(seed) {}

  // Draws one record as six field values in a fixed order: title, number, date, kind, body,
  // relation. Each part advances the one generator, so adding or removing a draw changes the rest
  // of this record and all that follow.
  std::vector<std::string> record() {
    const int year = 1948 + pick(76);
    // Days stop at 28, so that each drawn day exists in any month, February included.
    const int month = 1 + pick(12), day = 1 + pick(28);
    char date[16], number[16];
    // The date is eight digits, year first: 5 March 2001 becomes 20010305. The title spells out
    // the same date, with month - 1 as the index because months_ starts at 0.
    std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
    std::snprintf(number, sizeof number, "%d", 1 + pick(900));
    std::string title = kinds_[pick(kinds_.size())] + " " + std::to_string(day) + " " + months_[month - 1] + " " +
                        std::to_string(year) + ", n. " + number + " - " + sentence(8 + pick(14));
    std::string body;
    const int articles = 1 + pick(12);
    // Articles and paragraphs are numbered from 1. A body has 1 to 12 articles of 1 to 4
    // paragraphs, each paragraph of 15 to 54 words, so text lengths vary widely from record to
    // record.
    for (int a = 1; a <= articles; ++a) {
      body += "Art. " + std::to_string(a) + "\r\n";
      const int paragraphs = 1 + pick(4);
      for (int c = 1; c <= paragraphs; ++c) {
        body += std::to_string(c) + ". " + sentence(15 + pick(40));
        // One paragraph in three on average gets a citation. It goes in before the full stop,
        // which sentence() leaves to its caller.
        if (pick(3) == 0) {
          body += ", ai sensi dell'articolo " + std::to_string(1 + pick(120)) + ", comma " +
                  std::to_string(1 + pick(6)) + ", della legge " + std::to_string(1 + pick(28)) + " " +
                  months_[pick(12)] + " " + std::to_string(1950 + pick(74)) + ", n. " + std::to_string(1 + pick(600));
        }
        body += ".\r\n";
      }
    }
    const std::string relation = relations_[pick(relations_.size())] + " " + kinds_[pick(kinds_.size())] + " n. " +
                                 std::to_string(1 + pick(900)) + "/" + std::to_string(1950 + pick(74));
    // The kind is drawn afresh here, so it need not be the one that opens the title.
    return {title, number, date, kinds_[pick(kinds_.size())], body, relation};
  }

 private:
  // Gives 0 to n - 1, which makes the result usable directly as an index into a list of n entries;
  // n must not be 0.
  int pick(size_t n) { return static_cast<int>(random_() % n); }
  std::string sentence(int words) {
    std::string s;
    for (int i = 0; i < words; ++i) {
      // The separator goes before each word but the first, so a sentence neither starts nor ends
      // with one. About one gap in nine gets a comma.
      if (i) s += pick(9) == 0 ? ", " : " ";
      s += words_[pick(words_.size())];
    }
    // Only a plain a to z is raised, by the ASCII distance of 32 (97 for a becomes 65 for A). A
    // sentence that starts with a digit, such as 2001, stays as it is.
    if (!s.empty()) s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
    return s;
  }

  std::mt19937 random_;
  const std::vector<std::string> kinds_ = {"Legge",
                                           "Decreto legislativo",
                                           "Decreto del Presidente della Repubblica",
                                           "Decreto ministeriale",
                                           "Legge regionale",
                                           "Circolare",
                                           "Regolamento"};
  // Must keep twelve names in calendar order: record() indexes it by month and also draws from it
  // with a fixed 12. The other lists are drawn by their size and can grow or shrink freely.
  const std::vector<std::string> months_ = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                            "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
  const std::vector<std::string> relations_ = {"Modifica", "Abroga", "Attua", "Integra", "Sostituisce", "Proroga"};
  // Each entry has the same chance, so listing a word twice would double its share. Numbers and
  // dotted abbreviations are mixed in with the words. A change here alters the corpus, and with it
  // the ratio and speeds, which then no longer compare with earlier runs.
  const std::vector<std::string> words_ = {"disposizioni",
                                           "in",
                                           "materia",
                                           "di",
                                           "della",
                                           "del",
                                           "per",
                                           "la",
                                           "il",
                                           "le",
                                           "e",
                                           "con",
                                           "nel",
                                           "sono",
                                           "amministrazione",
                                           "pubblica",
                                           "responsabilità",
                                           "enti",
                                           "persone",
                                           "giuridiche",
                                           "società",
                                           "associazioni",
                                           "norme",
                                           "procedimento",
                                           "termini",
                                           "decreto",
                                           "legge",
                                           "comma",
                                           "articolo",
                                           "presente",
                                           "attuazione",
                                           "ministro",
                                           "regioni",
                                           "province",
                                           "comuni",
                                           "autorità",
                                           "competenti",
                                           "entro",
                                           "giorni",
                                           "dalla",
                                           "data",
                                           "entrata",
                                           "vigore",
                                           "sanzioni",
                                           "amministrative",
                                           "pecuniarie",
                                           "euro",
                                           "previste",
                                           "dal",
                                           "contributi",
                                           "finanziamento",
                                           "bilancio",
                                           "esercizio",
                                           "spese",
                                           "modalità",
                                           "criteri",
                                           "requisiti",
                                           "domanda",
                                           "soggetti",
                                           "interessati",
                                           "servizi",
                                           "sociali",
                                           "tutela",
                                           "ambiente",
                                           "lavoro",
                                           "sicurezza",
                                           "salute",
                                           "istruzione",
                                           "università",
                                           "ricerca",
                                           "trasporti",
                                           "commercio",
                                           "imposta",
                                           "valore",
                                           "aggiunto",
                                           "reddito",
                                           "fiscale",
                                           "2001",
                                           "1990",
                                           "15",
                                           "30",
                                           "100",
                                           "1.000",
                                           "3",
                                           "n.",
                                           "G.U.",
                                           "s.m.i.",
                                           "d.lgs.",
                                           "l.",
                                           "art.",
                                           "c.p.",
                                           "ovvero",
                                           "nonché",
                                           "qualora",
                                           "fermo",
                                           "restando",
                                           "salvo",
                                           "quanto",
                                           "disposto",
                                           "dall'articolo"};
};

}  // namespace

int main(int argc, char** argv) {
  const int storeRecords = argc > 1 ? std::atoi(argv[1]) : 100000;
  const TextCodec& codec = TextCodec::builtin();
  // Fetched once, ahead of the timed loops, so that the encoding figure covers only the work done
  // for each text.
  const TextCodec::CodeWords& words = codec.codeWords();

  // Throughput on 20,000 record texts.
  Corpus corpus(2024);
  std::vector<std::string> texts;
  size_t plainBytes = 0;
  for (int i = 0; i < 20000; ++i) {
    texts.push_back(records::composeRecordText(corpus.record()));
    plainBytes += texts.back().size();
  }
  // The coded strings outlive the encoding loop: the decoding loop reads them, and the store on
  // disk is built from them. From the second round on they already have their final size, so
  // resizing them costs next to nothing.
  std::vector<std::string> coded(texts.size());
  const int rounds = 5;
  auto start = Clock::now();
  size_t codedBytes = 0;
  for (int r = 0; r < rounds; ++r) {
    // Starts again each round, so the total left at the end is that of one pass and can be set
    // against plainBytes for the ratio.
    codedBytes = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
      // Coding takes two passes: the first counts the bits, which gives the exact buffer size, and
      // the second writes the code. Both are inside the timing, as is the first round's
      // allocation.
      const uint64_t bits = TextCodec::codeBits(words, texts[i]);
      coded[i].resize(TextCodec::encodedSize(bits));
      TextCodec::encodeInto(words, texts[i], bits, {reinterpret_cast<uint8_t*>(coded[i].data()), coded[i].size()});
      codedBytes += coded[i].size();
    }
  }
  const double encodeSeconds = seconds(start);
  std::vector<uint8_t> out;
  size_t check = 0;
  start = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& c : coded) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(c.data());
      // A coded text starts with its own bit count as a 4-byte number, so it can be decoded
      // without any length kept elsewhere.
      const int32_t bits = unpackLong(bytes);
      // The limit is an upper bound worked out from the bit count, not the real length; decodeInto
      // returns how many bytes it produced. One buffer serves all the texts.
      out.resize(codec.decodedLimit(bits));
      // A failed decoding adds 0, which leaves the total short and is caught by the test after the
      // loop.
      check += codec.decodeInto({bytes, c.size()}, bits, out).value_or(0);
    }
  }
  const double decodeSeconds = seconds(start);
  // Compares total lengths over all rounds. Using the sum here also keeps the decoding from being
  // dropped as unused work.
  if (check != plainBytes * rounds) {
    std::fprintf(stderr, "decoded texts differ from the originals\n");
    return 1;
  }
  // Plain megabytes over all rounds, the measure for both directions: 30 MB of texts in 5 rounds
  // are 150 MB, and 0.5 s for them gives 300 MB/s.
  const double mb = double(plainBytes) * rounds / 1e6;
  std::printf("corpus: %zu record texts, %.1f MB plain, %.1f MB coded (%.1f%%)\n", texts.size(), plainBytes / 1e6,
              codedBytes / 1e6, 100.0 * codedBytes / plainBytes);
  std::printf("encode (codificaBuff's coder): %.0f MB/s\n", mb / encodeSeconds);
  std::printf("decode (decodeBuff's decoder): %.0f MB/s\n", mb / decodeSeconds);

  // A store of coded records on disk, read at random.
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
#else
  // Owns the file system that fs refers to, so it has to live until the last file access in main.
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
#endif
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolmeris_text_bench";
  std::filesystem::create_directories(folder);
  const std::string pntPath = (folder / records::kPntFile).string();
  const std::string textPath = (folder / records::kTextFile).string();
  const std::string definitionPath = (folder / "fdef.def").string();
  {
    // These buffers live only in this block: the whole store is built in memory, written, and
    // released before the reads are timed.
    std::string pnt, text;
    pnt.reserve(size_t(storeRecords) * records::kPntEntrySize);
    for (int n = 0; n < storeRecords; ++n) {
      // The coded texts are reused in turn: with 20,000 of them, n = 20,000 takes the first again,
      // and a store of 100,000 holds each text five times.
      const std::string& c = coded[static_cast<size_t>(n) % coded.size()];
      records::RecordPnt e;
      // The offset is taken before the text is appended, so it marks where this text begins. With
      // coded texts of 900 and 1,100 bytes, the second entry gets offset 900 and length 1,100.
      // Offsets are signed 32-bit numbers, so the text file has to stay under 2 GiB.
      e.textOffset = static_cast<int32_t>(text.size());
      e.textLength = static_cast<int32_t>(c.size());
      text += c;
      uint8_t entry[records::kPntEntrySize];
      records::packPnt(e, entry);
      pnt.append(reinterpret_cast<const char*>(entry), sizeof entry);
    }
    // The definition file is only there for the lock tests below, which read 512 bytes from offset
    // 512; its 1,024 bytes just cover that range.
    if (!replaceFileContent(fs, pntPath, pnt) || !replaceFileContent(fs, textPath, text) ||
        !replaceFileContent(fs, definitionPath, std::string(1024, 'T'))) {
      std::fprintf(stderr, "cannot write the store in %s\n", folder.string().c_str());
      return 1;
    }
    std::printf("store: %d records, ftext.ind %.1f MB\n", storeRecords, text.size() / 1e6);
  }
  std::mt19937 random(11);
  const int reads = 200000;
  std::vector<int32_t> order(reads);
  // Record numbers start at 1, so the range is 1 to storeRecords, which must not be 0. Drawing
  // them all beforehand keeps the generator out of the timings and lets both measurements follow
  // the same order.
  for (int32_t& n : order) n = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(storeRecords));

  auto pnt = fs.open(pntPath, OpenMode::read);
  auto text = fs.open(textPath, OpenMode::read);
  // Adds up the text sizes of both measurements; printing it at the end keeps the reads from being
  // unused work.
  size_t read = 0;
  start = Clock::now();
  for (int32_t n : order) read += records::readRecordText(*pnt, *text, n, true).text.size();
  const double openSeconds = seconds(start);
  // Closed here so that the second measurement works only with the files it opens itself.
  pnt.reset();
  text.reset();

  // Opening files for each record is far slower, so a tenth of the reads is enough: the first
  // 20,000 numbers of the same order.
  const int opening = reads / 10;
  start = Clock::now();
  for (int k = 0; k < opening; ++k) {
    // As a program reads one record: a lock test before each file.
    char block[512];
    records::RecordPnt entry;
    std::string stored;
    {
      // Opened without sharing, and closed again at the end of this small block. It has to be
      // released there, because the same file is opened exclusively once more before the text is
      // read.
      auto lock = fs.open(definitionPath, OpenMode::readWrite, Share::none);
      lock->readExact(512, block, sizeof block);
    }
    {
      auto p = fs.open(pntPath, OpenMode::read);
      // The entry gives the offset and length that readStoredText needs further down, so this read
      // must come first.
      records::readEntry(*p, order[k], &entry);
    }
    {
      auto lock = fs.open(definitionPath, OpenMode::readWrite, Share::none);
      lock->readExact(512, block, sizeof block);
    }
    auto t = fs.open(textPath, OpenMode::read);
    records::readStoredText(*t, entry, &stored);
    // Works on the string in place, so the size added next is that of the finished text, not of
    // the stored bytes.
    records::finishText(&stored, true);
    read += stored.size();
  }
  const double reopenSeconds = seconds(start);
  // Microseconds per record: 0.8 s for 200,000 reads gives 4.00. The next line divides by its own
  // smaller count, so the two figures compare directly.
  std::printf("record text, files kept open: %.2f us per record\n", openSeconds / reads * 1e6);
  std::printf("record text, files opened per record with lock tests: %.2f us per record\n",
              reopenSeconds / opening * 1e6);
  std::printf("(%zu bytes read)\n", read);
  // By now each file opened in the folder has been closed, by the resets above or at the end of
  // its block, so none is still in use when the folder goes.
  std::filesystem::remove_all(folder);
  return 0;
}
