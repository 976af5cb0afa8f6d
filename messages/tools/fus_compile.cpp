// Compiles the message text sources (ita.txt, ing.txt, gre.txt) into the
// message files of the system folder (fmsgita.fus, fmsging.fus, fmsggre.fus).
// The three sources must hold the same codes with the same number of inserts.
//
//   fus_compile <folder of sources> <output folder>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "tolmeris/messages/message_file.h"
#include "message_source.h"

using namespace tolmeris::messages;

namespace {

// Takes the languages in turn: parses a source in its code page, checks it and writes its message
// file. The first language's codes and insert counts are the reference for the later ones, so the
// order of kLanguages matters. Bad lines and mismatches are collected over all the languages and
// give exit code 1 at the end, while a file that cannot be read or written ends the run at once.
struct Language {
  const char* source;
  int code;
  int codePage;
};

const Language kLanguages[] = {{"ita.txt", 100, 1252}, {"ing.txt", 101, 1252}, {"gre.txt", 102, 1253}};

// Binary mode hands the bytes, line ends included, to the parser unchanged; on failure the output
// string is left alone.
bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fus_compile <folder of sources> <output folder>\n";
    return 2;
  }
  const std::string sources = argv[1];
  const std::string output = argv[2];
  bool ok = true;
  std::map<std::string, int> reference;  // code -> inserts, from the first language
  for (const Language& language : kLanguages) {
    const std::string path = sources + "/" + language.source;
    std::string content;
    if (!readFile(path, &content)) {
      std::cerr << path << ": cannot be read\n";
      return 1;
    }
    ParsedSource parsed = parseMessageSource(content, language.codePage);
    for (const SourceProblem& p : parsed.problems) {
      std::cerr << path << ":" << p.line << ": " << p.what << "\n";
      ok = false;
    }
    std::map<std::string, int> inserts;
    for (const MessageText& t : parsed.texts) inserts[t.code] = countInserts(t.text);
    // Comparing addresses works because the loop variable is a reference into kLanguages, not a
    // copy.
    if (&language == &kLanguages[0]) {
      reference = inserts;
    } else {
      for (const auto& [code, n] : reference) {
        auto it = inserts.find(code);
        if (it == inserts.end()) {
          std::cerr << path << ": no text for " << code << "\n";
          ok = false;
        } else if (it->second != n) {
          std::cerr << path << ": " << code << " has " << it->second << " inserts, " << kLanguages[0].source
                    << " has " << n << "\n";
          ok = false;
        }
      }
      // The loop above finds codes this language lacks; this one finds codes that only this
      // language has.
      for (const auto& [code, n] : inserts) {
        if (!reference.count(code)) {
          std::cerr << path << ": " << code << " is missing from " << kLanguages[0].source << "\n";
          ok = false;
        }
      }
    }
    // After the first problem no further file is written, but the remaining sources are still
    // checked; files written for earlier languages stay.
    if (!ok) continue;
    const std::string target = output + "/" + messageFileName(language.code);
    // The texts are moved out here, so the inserts have to be counted before this point.
    const std::string bytes = buildMessageFile(std::move(parsed.texts));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
      std::cerr << target << ": cannot be written\n";
      return 1;
    }
  }
  return ok ? 0 : 1;
}
