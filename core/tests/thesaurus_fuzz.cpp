// Feeds arbitrary bytes to the thesaurus readers: every term they give has a
// parent before it and a text of at most 256 bytes, and what they read writes
// and reads back as the same terms.
#include <cstdint>

#include "tolmeris/thesaurus_file.h"

using namespace tolmeris::thesaurus;

namespace {

void check(const ReadResult& r) {
  for (size_t i = 0; i < r.terms.size(); ++i) {
    const Term& t = r.terms[i];
    if (t.parent >= static_cast<int32_t>(i) || t.text.size() > kMaxTermText) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const ReadResult current = readThesaurus(file);
  check(current);
  const ReadResult older = readOlderFormat(file);
  check(older);
  for (const SynonymRecord& g : readSynonymRecords(file)) {
    if (g.text.size() > kMaxGroupText || g.offset + kGroupHeadBytes + g.text.size() > size) __builtin_trap();
    for (const std::string& w : synonymWords(g.text))
      if (w.empty() || w.size() > kMaxSynonymWord) __builtin_trap();
  }
  if (current.kind == FileKind::terms) {
    const std::string again = writeThesaurus(current.terms, "T");
    const ReadResult back = readThesaurus({reinterpret_cast<const uint8_t*>(again.data()), again.size()});
    if (back.kind != FileKind::terms || back.terms != current.terms) __builtin_trap();
  }
  return 0;
}
