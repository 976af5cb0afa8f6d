// What every part of a query's run shares: the database's files and settings,
// the first failure met, and how a stored file is named and opened.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kept_state.h"
#include "query_engine.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::query::engine {

struct EngineContext {
  EngineContext(FileSystem& f, EngineSettings s) : fs(f), settings(std::move(s)) {}

  FileSystem& fs;
  EngineSettings settings;
  ParseError error;  // the first failure of the run

  std::string inFolder(const std::string& folder, const std::string& name) const {
    std::string p = folder;
    if (!p.empty() && p.back() != settings.separator) p.push_back(settings.separator);
    return p + name;
  }
  std::string path(const std::string& name) const { return inFolder(settings.databaseFolder, name); }

  bool fail(const char* code, std::string insert = {}) {
    if (error.code.empty()) error = {code, std::move(insert)};
    return false;
  }
  // A stored file whose size or records disagree with what is read from it:
  // the query gives no result rather than a short one.
  bool damaged(const std::string& file) { return fail("F003", file); }

  // The field or sub-field that a code names (null: none), with the number of
  // its field, its place among the sub-fields (0: the field itself) and the
  // field that holds it.
  const definition::FieldEntry* findCode(std::string_view code, int* fieldOut, int* subFieldOut,
                                         const definition::FieldEntry** ownerOut) const;

  // The stamp of a file whose state may be kept for later queries: taken
  // before the file is opened, so that what is read is never older than the
  // stamp it is kept under. False when nothing is kept.
  bool keptStamp(const std::string& file, FileStamp* out) const {
    return settings.cache && settings.stamp && settings.stamp(file, out) && out->settled;
  }

  // A stored file opened for reading; with a settled stamp (`stamp`, taken
  // before), sized by it, and where reads are kept, through the kept reads,
  // opened only when a read is not kept.
  // `kept`: the file where it is read through the kept reads, else null.
  std::unique_ptr<File> openStored(const std::string& file, const FileStamp* stamp, KeptFile** kept = nullptr);
};

}  // namespace tolmeris::query::engine
