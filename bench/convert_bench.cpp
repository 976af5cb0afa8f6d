// Document conversion under Wine: DocToTxt on 20 KB RTF documents (documents
// a second), on one RTF of 1 MB, and an indexing run by tolm-index of records
// that each name an RTF document in a text-file field (records a second).
// Needs the prefix's registration of bravok and the "Word.Basic" stand-in
// (tools/wine-env does it).
//
//   convert_bench [--documents N] [--records N]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_timing.h"
#include "database_builder.h"
#include "indexing_fixtures.h"
#include "test_support.h"
#include "tolmeris/field_types.h"
#include "tressin.h"
#include "win_test_support.h"

namespace {

using namespace tolmeris;

// An RTF document of about `bytes` bytes: paragraphs of words with escaped
// accented letters and Unicode escapes, as a word processor writes them.
std::string rtfDocument(size_t bytes, unsigned seed) {
  static const char* words[] = {"legge",   "regionale", "citt\\'e0", "bilancio", "perch\\u233\\'e9", "decreto",
                                "tributi", "sanit\\'e0", "comune",   "provincia", "articolo",        "comma"};
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ";
  unsigned state = seed * 2654435761u + 1;
  size_t inParagraph = 0;
  while (rtf.size() < bytes) {
    state = state * 1103515245u + 12345u;
    rtf += words[(state >> 16) % 12];
    rtf += ++inParagraph % 40 == 0 ? "\\par\r\n" : " ";
  }
  return rtf + "\\par}";
}

bool convertOnce(const std::string& path, size_t* length) {
  std::string text;
  if (!tressin::documentText(path, &text)) return false;
  *length = text.size();
  return true;
}

DWORD runIndexer(const std::string& command) {
  std::string line = command;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return 99;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 99;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int documents = 100, records = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--documents")) documents = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--records")) records = std::atoi(argv[i + 1]);
  }
  test::TempDir dir;
  int failed = 0;

  // Documents of 20 KB, each a file of its own.
  for (int i = 0; i < documents; ++i) {
    test::writeFile(dir.path() + "\\doc" + std::to_string(i) + ".rtf", rtfDocument(20 * 1024, i));
  }
  auto start = bench::Clock::now();
  size_t length = 0;
  for (int i = 0; i < documents; ++i) {
    if (!convertOnce(dir.path() + "\\doc" + std::to_string(i) + ".rtf", &length)) ++failed;
  }
  const double small = bench::seconds(start);
  std::printf("20 KB RTF documents: %d in %.2f s, %.1f documents a second (target: at least 20)\n", documents, small,
              documents / small);

  // The same without RichEdit: what the host, the control and the clipboard cost.
  const std::string plain = dir.path() + "\\nota.txt";
  test::writeFile(plain, std::string(20 * 1024, 'a'));
  start = bench::Clock::now();
  for (int i = 0; i < documents; ++i) {
    if (!convertOnce(plain, &length)) ++failed;
  }
  const double plainTime = bench::seconds(start);
  std::printf("20 KB plain-text documents: %d in %.2f s, %.1f documents a second\n", documents, plainTime,
              documents / plainTime);

  const std::string big = dir.path() + "\\grande.rtf";
  test::writeFile(big, rtfDocument(1024 * 1024, 7));
  start = bench::Clock::now();
  if (!convertOnce(big, &length)) ++failed;
  std::printf("one RTF of 1 MB: %.3f s, %zu characters of text (target: under 2 s)\n", bench::seconds(start), length);

  // An indexing run: each record names a document of its own.
  test::FixtureDatabase db;
  db.code = 3;
  db.fields = {test::field(1, "Titolo", "TIT", kFullText, 40), test::field(2, "Documento", "DOC", kTextFile, 200)};
  db.withFormLayout = false;
  const std::string root = dir.path() + "\\db";
  test::writeFixtureDatabase(root, db);
  std::vector<std::vector<std::string>> input;
  for (int i = 0; i < records; ++i) {
    const std::string document = root + "\\atto" + std::to_string(i) + ".rtf";
    test::writeFile(document, rtfDocument(4 * 1024, 1000 + i));
    input.push_back({"atto numero " + std::to_string(i), document});
  }
  const std::string inputPath = root + "\\records.txt";
  test::writeFile(inputPath, test::plainInput(input));
  start = bench::Clock::now();
  const DWORD status =
      runIndexer("\"" + test::besideTest("tolm-index.exe") + "\" \"" + root + "\" 003 \"" + inputPath + "\"");
  const double run = bench::seconds(start);
  std::printf("indexing run of %d records, each with a 4 KB RTF document: %.2f s, %.1f records a second (status %lu)\n",
              records, run, records / run, static_cast<unsigned long>(status));
  if (status != 0) ++failed;
  if (failed) std::printf("conversions or runs that failed: %d\n", failed);
  return failed ? 1 : 0;
}
