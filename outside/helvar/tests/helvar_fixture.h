// Archives for the engine's tests: records analysed and indexed by the
// indexing library in a memory file system, some records then deleted.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "indexing_fixtures.h"
#include "query_engine.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/record_store.h"

namespace tolmeris::test {

// Builds a searchable database in memory: the constructor indexes the records, marks the deleted
// ones, puts the new entries and text under the names the engine reads, and fills settings from
// the same options. engine() then makes a fresh engine over those files at each call.
// settings.fields points into db.def, so the Archive must stay in place while its settings are
// used.
struct Archive {
  Archive(std::vector<definition::FieldEntry> fields, const std::vector<std::vector<std::string>>& records,
          const KeyOptions& options = {}, const std::vector<int32_t>& deleted = {},
          const std::map<std::string, std::string>& dictionary = {})
      : db(indexingDefinition(std::move(fields), options)) {
    db.host.dictionary = dictionary;
    db.indexAll(plainInput(records));
    std::string pnt = db.file("fpnt.new");
    for (int32_t r : deleted) {
      // Records count from 1: record 4 has its entry at 3 * kPntEntrySize. A number past the last
      // entry is skipped.
      const size_t at = static_cast<size_t>(r - 1) * records::kPntEntrySize;
      if (at + 4 <= pnt.size()) packLong(-1, pnt.data() + at);
    }
    db.fs.put(db.path(records::kPntFile), pnt);
    db.fs.put(db.path(records::kTextFile), db.file(records::kTextFile) + db.file("ftext.new"));
    settings.databaseFolder = db.folder;
    settings.separator = '/';
    settings.fields = &db.def.fields;
    settings.wordOptions.stopWords = options.stopWords;
    settings.wordOptions.shortWords = options.shortWords;
    settings.wordOptions.digits = options.digits;
    settings.wordPositions = options.wordPositions == 1;
    settings.nextRecord = db.analysis.nextRecord;
  }

  std::unique_ptr<query::QueryEngine> engine() const {
    return std::make_unique<query::QueryEngine>(const_cast<MemoryFileSystem&>(db.fs), settings);
  }

  IndexedDatabase db;
  query::EngineSettings settings;
};

}  // namespace tolmeris::test
