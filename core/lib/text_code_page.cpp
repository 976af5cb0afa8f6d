#include "tolmeris/text_code_page.h"

#include "tolmeris/record_store.h"

namespace tolmeris {

namespace {

bool asciiLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A byte that is a letter in both code pages (0xC0 and above), or a Greek
// capital with an accent (0xA2, 0xB8-0xBF but for 0xBB and 0xBD, which both
// pages give as signs).
bool highLetter(uint8_t c) {
  if (c >= 0xC0) return true;
  return c == 0xA2 || (c >= 0xB8 && c != 0xBB && c != 0xBD);
}

}  // namespace

void CodePageEvidence::weigh(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    int32_t ascii = 0, high = 0;
    for (; i < text.size(); ++i) {
      const auto c = static_cast<uint8_t>(text[i]);
      if (asciiLetter(c)) {
        ++ascii;
      } else if (highLetter(c)) {
        ++high;
      } else {
        break;
      }
    }
    if (high > 0 && ascii > 0) ++latin_;
    if (high > 1 && ascii == 0) ++greek_;
    if (ascii == 0 && high == 0) ++i;  // a byte between words
  }
}

int CodePageEvidence::decide(int fallback) const {
  if (greek_ > latin_) return kGreekCodePage;
  if (latin_ > greek_) return kLatinCodePage;
  return fallback;
}

int databaseCodePage(FileSystem& fs, const std::string& folder, bool coded, const std::vector<std::string>& fieldNames,
                     int fallback, const CodePageSample& sample) {
  CodePageEvidence evidence;
  for (const std::string& name : fieldNames) evidence.weigh(name);
  auto pnt = fs.open(folder + records::kPntFile, OpenMode::read, Share::readWrite);
  auto texts = pnt ? fs.open(folder + records::kTextFile, OpenMode::read, Share::readWrite) : nullptr;
  if (!texts) return evidence.decide(fallback);
  size_t bytes = 0;
  int32_t taken = 0;
  // Deleted and damaged records are passed over, a few times the sample at most.
  for (int32_t record = 1, tries = 0; taken < sample.records && bytes < sample.bytes && tries < 4 * sample.records;
       ++record, ++tries) {
    const records::RecordText r = records::readRecordText(*pnt, *texts, record, coded);
    if (r.status == records::TextStatus::noEntry || r.status == records::TextStatus::readError) break;
    if (r.status != records::TextStatus::ok) continue;
    for (std::string_view value : records::fieldValues(r.text, fieldNames.size())) evidence.weigh(value);
    bytes += r.text.size();
    ++taken;
  }
  return evidence.decide(fallback);
}

uint8_t charSetOfCodePage(int codePage) {
  return codePage == kGreekCodePage ? 161 : 0;
}

}  // namespace tolmeris
