// Feeds arbitrary bytes to lexara's readers: as the list of dictionaries
// (the numbering and removal must keep every other record and give a number
// no record holds) and as a thesaurus (the editor's tree must write back what
// it read), as a table field's value list (what the editor writes it reads
// back) and as a database's attached thesauri.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "attached_thesauri.h"
#include "dictionary_list.h"
#include "table_dictionary.h"
#include "term_tree.h"
#include "tolmeris/thesaurus_file.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const auto entries = readDictionaryList(input);
  std::set<int> numbers;
  for (const auto& e : entries) numbers.insert(e.number);
  for (uint8_t kind : {thesaurus::kKindThesaurus, thesaurus::kKindSynonyms}) {
    const auto change = withDictionaryAdded(input, "Nuovo", kind);
    if (change) {
      if (numbers.count(change->number) || change->number < kFirstNumber || change->number > kLastNumber) std::abort();
      const auto after =
          readDictionaryList({reinterpret_cast<const uint8_t*>(change->list.data()), change->list.size()});
      if (after.size() != entries.size() + 1) std::abort();
    }
    if (!entries.empty()) {
      const auto removed = withDictionaryRemoved(input, entries[0].name, entries[0].kind);
      if (entries[0].kind == kind &&
          (!removed || removed->size() + thesaurus::kListRecordBytes != entries.size() * thesaurus::kListRecordBytes))
        std::abort();
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t width : {size_t{1}, size_t{8}, size_t{20}}) {
    const auto values = tableValues(text, width);
    for (const auto& v : values) {
      if (v.empty() || v.size() > width) std::abort();
    }
    if (tableValues(tableBytes(values, width), width) != values) std::abort();
  }
  const AttachedThesauri attached = readAttached(text);
  if (attached.synonyms.size() > thesaurus::kAttachedNameBytes || readAttached(attachedBytes(attached)) != attached)
    std::abort();
  const thesaurus::ReadResult read = thesaurus::readThesaurus(input);
  if (read.kind == thesaurus::FileKind::terms) {
    TermTree tree(read.terms);
    std::vector<thesaurus::Term> kept;
    for (const auto& t : read.terms) {
      if (!t.text.empty()) kept.push_back(t);
    }
    const auto back = tree.terms();
    if (back.size() > read.terms.size()) std::abort();
    if (kept.size() == read.terms.size() && !(back == read.terms)) std::abort();
    // What the editor writes, the reader reads back the same.
    const std::string file = thesaurus::writeThesaurus(back, "T");
    const auto again = thesaurus::readThesaurus({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
    if (!back.empty() && !(again.terms == back)) std::abort();
  }
  return 0;
}
