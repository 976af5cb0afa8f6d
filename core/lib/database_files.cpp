/*
 * Builds the list of file names that belong to a database: a fixed set first, then names numbered
 * from the field definitions. It only composes names and looks at no disk.
 */
#include "tolmeris/database_files.h"

#include <cstdio>

#include "tolmeris/field_types.h"

namespace tolmeris::databasefiles {

namespace {

// Forms with a single number leave b unused, which printf permits: surplus arguments are ignored.
void add(std::vector<std::string>* out, const char* form, int a, int b = 0) {
  char name[32];
  std::snprintf(name, sizeof name, form, a, b);
  out->push_back(name);
}

}  // namespace

std::vector<std::string> dataFileNames(const std::vector<definition::FieldEntry>& fields) {
  std::vector<std::string> out = {"ftext.ind",    "ftext.old",    "pntlink.pnt",  "pntlink.old", "fpnt.pnt",
                                  "fpnt.old",     "fimg.ind",     "fimg.old",     "fstrbin1.pnt", "fstrbin1.old",
                                  "fstrbin2.pnt", "fstrbin2.old", "fstrbin3.pnt", "fstrbin3.old", "flogdb.log",
                                  "findex.tmp",   "recovery.tmp", "ftext.new",    "fpnt.new",    "fimg.new"};
  for (const definition::FieldEntry& f : fields) {
    if (f.type == kStructure) {
      // Sub-fields count from 1, so structure 7 with two sub-fields gives st007001.ind first and
      // ad007002.old last.
      for (size_t m = 1; m <= f.subFields.size(); ++m) {
        for (const char* form : {"st%03d%03d.ind", "st%03d%03d.old", "st%03d%03d.ftx", "ad%03d%03d.ind", "ad%03d%03d.old"})
          add(&out, form, f.number, static_cast<int>(m));
      }
    }
    // A structure gets these names as well as those of its sub-fields.
    for (const char* form : {"find%d.ind", "find%d.old", "find%d.ftx", "fadj%d.ind", "fadj%d.old"}) add(&out, form, f.number);
  }
  return out;
}

}  // namespace tolmeris::databasefiles
