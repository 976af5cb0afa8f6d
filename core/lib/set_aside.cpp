#include "tolmeris/set_aside.h"

#include <algorithm>

#include "tolmeris/definition_file.h"

namespace tolmeris::setaside {

namespace {

// A journal's names are at most this long; a definition at most 64 MB.
constexpr size_t kLongestName = 64;
constexpr size_t kJournalLimit = (64u << 20) + (1u << 20);

std::string namesData(const std::vector<std::string>& names) {
  std::string data;
  for (const std::string& n : names) {
    data += n;
    data += '\0';
  }
  return data;
}

// A plain name of a file in the database folder: letters, digits and the few
// signs the suite's file names use, never a folder, the definition or the
// journal.
bool plainName(const std::string& name) {
  if (name.empty() || name.size() > kLongestName || name == "." || name == "..") return false;
  if (name == "fdef.def" || name == journal::kFileName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// The names of a record's data: each ended by a NUL.
std::optional<std::vector<std::string>> namesOf(const std::string& data) {
  std::vector<std::string> out;
  if (!data.empty() && data.back() != '\0') return std::nullopt;
  size_t at = 0;
  while (at < data.size()) {
    const size_t end = data.find('\0', at);
    std::string name = data.substr(at, end - at);
    if (!plainName(name)) return std::nullopt;
    out.push_back(std::move(name));
    at = end + 1;
  }
  return out;
}

journal::RecordRecovery record(int16_t database, int16_t operation, int16_t kind, std::string data) {
  journal::RecordRecovery r;
  r.database = database;
  r.operation = operation;
  r.kind = kind;
  r.data = std::move(data);
  return r;
}

bool removeIfThere(FileSystem& fs, const std::string& path) { return !fs.exists(path) || fs.remove(path); }

}  // namespace

std::string asideName(const std::string& name) { return name + ".del"; }

std::string encodePlan(int16_t database, int16_t operation, const Plan& plan) {
  return journal::encodeRecord(record(database, operation, kAsideFiles, namesData(plan.aside))) +
         journal::encodeRecord(record(database, operation, kCreatedFiles, namesData(plan.created)));
}

std::string encodeCommitted(int16_t database, std::string_view definition) {
  return journal::encodeRecord(record(database, kRedefinition, kCommittedDefinition, std::string(definition)));
}

std::optional<Journalled> readJournalled(std::span<const journal::RecordRecovery> records) {
  if (records.empty() || !isSetAsideOperation(records[0].operation) || records[0].kind != kAsideFiles) {
    return std::nullopt;
  }
  const journal::RecordRecovery& aside = records[0];
  Journalled out;
  out.operation = aside.operation;
  // The plan is written whole before any file moves: a plan cut off moved nothing.
  if (records.size() < 2) return out;
  const journal::RecordRecovery& created = records[1];
  if (created.kind != kCreatedFiles || created.operation != aside.operation) return std::nullopt;
  auto asideNames = namesOf(aside.data);
  auto createdNames = namesOf(created.data);
  if (!asideNames || !createdNames) return std::nullopt;
  out.plan.aside = std::move(*asideNames);
  out.plan.created = std::move(*createdNames);
  // The committed definition counts only whole: a record cut off by the end
  // of the journal never made it there (the decoder leaves it out).
  for (size_t i = 2; i < records.size(); ++i) {
    const journal::RecordRecovery& r = records[i];
    if (r.operation != kRedefinition || r.kind != kCommittedDefinition || out.operation != kRedefinition) {
      return std::nullopt;
    }
    out.committed = r.data;
  }
  return out;
}

bool undo(FileSystem& fs, const std::string& folder, const Plan& plan, const keyupdate::Report& report) {
  bool whole = true;
  for (const std::string& name : plan.created) {
    if (!removeIfThere(fs, folder + name)) {
      report("F008", folder + name);
      whole = false;
    }
  }
  for (const std::string& name : plan.aside) {
    const std::string aside = folder + asideName(name);
    if (fs.exists(aside) && !fs.rename(aside, folder + name, true)) {
      report("F008", aside);
      whole = false;
    }
  }
  return whole;
}

bool removeAside(FileSystem& fs, const std::string& folder, const Plan& plan) {
  bool all = true;
  for (const std::string& name : plan.aside) all = removeIfThere(fs, folder + asideName(name)) && all;
  return all;
}

bool repair(const LockedDatabase& db, const Journalled& journalled, const keyupdate::Report& report) {
  if (!journalled.committed) return undo(db.fs, db.folder, journalled.plan, report);
  // The definition was committed: written again from the journal, under the
  // blank mark that the caller replaces. One that is no definition makes the
  // journal untrustworthy.
  std::string bytes = *journalled.committed;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!definition::readDefinition({data, bytes.size()}).definition) return false;
  bytes[definition::kMark] = static_cast<char>(definition::kMarkUpdating);
  if (!db.lock.write(0, bytes.data(), bytes.size()) || !db.lock.truncate(bytes.size()) || !db.lock.flush()) {
    report("F008", "");
    return false;
  }
  removeAside(db.fs, db.folder, journalled.plan);
  return true;
}

bool sweepFinished(FileSystem& fs, const std::string& folder) {
  const std::string path = folder + journal::kFileName;
  std::string bytes;
  if (!fs.exists(path) || !readWholeFile(fs, path, &bytes, kJournalLimit)) return true;
  const auto records =
      journal::decodeJournal(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  const auto journalled = readJournalled(records);
  return !journalled || removeAside(fs, folder, journalled->plan);
}

}  // namespace tolmeris::setaside
