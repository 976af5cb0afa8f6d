// The record window: how long showing one record takes on an archive of
// 100,000 records whose texts are coded and 20 KB long, and how much of it
// the highlighting of the last query's terms costs.
//
//   record_window_bench [records, default 100000] [text bytes, default 20000]
//
// Per record: read the entry and the stored text, decode it, and compose it
// through a layout of every field into the display list that the window
// paints, rows broken to a 150 mm text width with a fixed-width measurer (a
// device's text measures are not timed here) (composition); the hits of five
// query terms (a word, a truncation, a wildcard, a proximity term, a word
// with case folding) are marked field by field through the composition's
// hook, timed apart (highlighting). Prints the mean and the 99th percentile
// of each part over random records, as opening a record window and moving to
// the next record do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_timing.h"
#include "fake_measurer.h"
#include "record_composition.h"
#include "term_matcher.h"
#include "tolmeris/file_system.h"
#include "tolmeris/record_store.h"
#include "tolmeris/text_codec.h"
#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;
using bench::Clock;

namespace {

// A body of article paragraphs of about `bytes` characters, lines ended by CR LF.
std::string body(std::mt19937& random, size_t bytes) {
  static const char* const words[] = {"disposizioni", "materia",    "fiscale",   "legge",   "regionale", "comma",
                                      "articolo",     "decreto",    "ministero", "tutela",  "ambiente",  "termini",
                                      "entro",        "giorni",     "dalla",     "data",    "della",     "per",
                                      "sanzioni",     "contributi", "imposta",   "reddito", "servizi",   "il"};
  std::string text;
  int article = 1;
  while (text.size() < bytes) {
    text += "Art. " + std::to_string(article++) + "\r\n";
    for (int w = 0; w < 60; ++w) {
      if (w) text += random() % 11 == 0 ? ", " : " ";
      text += words[random() % std::size(words)];
    }
    text += ".\r\n";
  }
  return text;
}

struct Figures {
  std::vector<double> compose, highlight;
};

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const size_t textBytes = argc > 2 ? static_cast<size_t>(std::atoll(argv[2])) : 20000;
  const TextCodec::CodeWords& words = TextCodec::builtin().codeWords();

  // 64 distinct coded texts, shared round-robin by the records' entries.
  std::mt19937 random(19);
  std::vector<std::string> coded;
  size_t plain = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string text = records::composeRecordText(
        {"Legge regionale 12 marzo 1999, n. " + std::to_string(i + 1) + " - Disposizioni in materia fiscale",
         std::to_string(i + 1), "12031999", body(random, textBytes)});
    plain += text.size();
    const uint64_t bits = TextCodec::codeBits(words, text);
    std::string c(TextCodec::encodedSize(bits), '\0');
    TextCodec::encodeInto(words, text, bits, {reinterpret_cast<uint8_t*>(c.data()), c.size()});
    coded.push_back(std::move(c));
  }
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
#else
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
#endif
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolmeris_record_window_bench";
  std::filesystem::create_directories(folder);
  const std::string pntPath = (folder / records::kPntFile).string();
  const std::string textPath = (folder / records::kTextFile).string();
  {
    std::string pnt, text;
    std::vector<int32_t> offsets;
    for (const std::string& c : coded) {
      offsets.push_back(static_cast<int32_t>(text.size()));
      text += c;
    }
    pnt.reserve(static_cast<size_t>(records) * records::kPntEntrySize);
    for (int n = 0; n < records; ++n) {
      records::RecordPnt e;
      e.textOffset = offsets[static_cast<size_t>(n) % offsets.size()];
      e.textLength = static_cast<int32_t>(coded[static_cast<size_t>(n) % coded.size()].size());
      uint8_t entry[records::kPntEntrySize];
      records::packPnt(e, entry);
      pnt.append(reinterpret_cast<const char*>(entry), sizeof entry);
    }
    if (!replaceFileContent(fs, pntPath, pnt) || !replaceFileContent(fs, textPath, text)) {
      std::fprintf(stderr, "cannot write the archive in %s\n", folder.string().c_str());
      return 1;
    }
    std::printf("archive: %d records, texts %.1f KB plain and %.1f KB coded on average\n", records, plain / 64.0 / 1024,
                text.size() / 64.0 / 1024);
  }

  const std::vector<display::Campo> fields = {
      {"TIT", "Titolo", 4, 200, 1}, {"NUM", "Numero", 19, 6, 2}, {"DAT", "Data", 10, 8, 3}, {"TES", "Testo", 1, 0, 4}};
  const std::vector<highlight::Term> terms = {{"TES", 0, "fiscale"},
                                              {"TES", 0, "contribut$"},
                                              {"TES", 0, "gi?rni"},
                                              {"TES", 3, "legge~regionale"},
                                              {"TIT", 0, "Disposizioni"}};
  // A paragraph per field: its name as the header, the field under its label.
  layout::LayoutEntry layout;
  for (const display::Campo& field : fields) {
    layout::Item item;
    item.text = field.name;
    layout::SubItem entry;
    entry.code = field.code;
    entry.firstText = field.name + ": ";
    item.subItems.push_back(entry);
    layout.items.push_back(item);
  }
  const highlight::TermMatcher matcher(1, 1252);

  display::test::FakeMeasurer measurer(7);
  Clock::duration marking{};
  size_t hits = 0, nodes = 0;
  display::Sources sources;
  sources.fields = &fields;
  sources.measurer = &measurer;
  sources.width = 567;  // 150 mm at 96 dots per inch
  // The record window's hook: the terms of the field, searched from its first node on.
  sources.markField = [&](display::ListaRighe& list, size_t first, size_t, const display::Campo& field) {
    const auto from = Clock::now();
    std::vector<highlight::Term> own;
    for (const highlight::Term& t : terms) {
      if (t.field == field.code) own.push_back(t);
    }
    if (!own.empty()) {
      std::vector<highlight::NodeText> texts;
      texts.reserve(list.size() - first);
      for (size_t i = first; i < list.size(); ++i) texts.push_back({list[i].text, list[i].fieldCode});
      for (const highlight::Hit& h : matcher.evidenziaTermini(own, texts)) {
        list[first + h.node].hits.push_back({static_cast<int32_t>(h.start), static_cast<int32_t>(h.length)});
        ++hits;
      }
    }
    marking += Clock::now() - from;
    return true;
  };
  sources.report = [](const char* code, const std::string& insert) {
    std::fprintf(stderr, "composition: %s %s\n", code, insert.c_str());
  };

  Figures f;
  const int shown = 2000;
  int32_t record = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(records));
  for (int k = 0; k < shown; ++k) {
    // Every fifth record is a window opened at random; the others the next record.
    record = k % 5 == 0 ? 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(records)) : 1 + record % records;
    const auto start = Clock::now();
    marking = {};
    auto pnt = fs.open(pntPath, OpenMode::read);
    auto text = fs.open(textPath, OpenMode::read);
    const records::RecordText r = records::readRecordText(*pnt, *text, record, true);
    if (r.status != records::TextStatus::ok) {
      std::fprintf(stderr, "record %d could not be read\n", record);
      return 1;
    }
    const auto list = display::componiTestoRecord(r.text, layout, sources);
    if (!list) {
      std::fprintf(stderr, "record %d could not be composed\n", record);
      return 1;
    }
    nodes += list->size();
    const double whole = bench::ms(start);
    const double marked = bench::ms(marking);
    f.compose.push_back(whole - marked);
    f.highlight.push_back(marked);
  }
  std::vector<double> total(f.compose.size());
  for (size_t i = 0; i < total.size(); ++i) total[i] = f.compose[i] + f.highlight[i];
  std::printf("records shown: %d (%zu hits, %.0f display nodes a record)\n", shown, hits,
              static_cast<double>(nodes) / shown);
  const bench::Times compose(std::move(f.compose)), highlighting(std::move(f.highlight)), perRecord(std::move(total));
  std::printf("composition (read, decode, layout): mean %.3f ms, p99 %.3f ms\n", compose.mean(), compose.at(0.99));
  std::printf("highlighting (5 terms): mean %.3f ms, p99 %.3f ms\n", highlighting.mean(), highlighting.at(0.99));
  std::printf("per record: mean %.3f ms, p99 %.3f ms (goal: under 50 ms)\n", perRecord.mean(), perRecord.at(0.99));
  std::filesystem::remove_all(folder);
  return 0;
}
