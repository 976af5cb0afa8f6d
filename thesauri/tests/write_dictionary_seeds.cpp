// Writes the seeds of dictionary_files_fuzz: lists of dictionaries (with a
// gap, both kinds, a partial record), thesauri as the editor saves them, a
// table field's value list and a database's attached thesauri.
//
//   write_dictionary_seeds <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "attached_thesauri.h"
#include "dictionary_list.h"
#include "table_dictionary.h"
#include "term_tree.h"
#include "thesaurus_header.h"
#include "tolmeris/thesaurus_file.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_dictionary_seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  };
  auto record = [](const char* name, uint8_t kind, int number) {
    return thesaurus::listRecord(name, kind, dictionaryFileName(kind, number));
  };
  write("list_gap", record("Materie", 1, 1) + record("Sinonimi", 2, 2) + record("Voci", 1, 4));
  write("list_tail", record("Materie", 1, 1) + "dict_0");
  TermTree tree;
  TermTree::Id diritto = -1, civile = -1;
  tree.add(TermTree::kRoot, "Diritto", &diritto);
  tree.add(diritto, "Civile", &civile);
  tree.add(civile, "Famiglia");
  tree.add(diritto, "Penale");
  tree.add(TermTree::kRoot, "Economia");
  write("thesaurus", thesaurus::writeThesaurus(tree.terms(), thesaurusHeader("Materie", {14, 12, 2026})));
  write("thesaurus_empty", thesaurus::writeThesaurus({}, thesaurusHeader("Vuoto", {1, 1, 1999})));
  write("table", tableBytes({"legge", "decreto legislativo", "dl"}, 8));
  write("attached", attachedBytes({"Sinonimi", "Materie"}));
  return 0;
}
