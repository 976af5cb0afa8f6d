// The readers of record files that the core exports: the record count of a
// dump or record store, the list of its records by its directory, and the
// list of a dump's records with the duplicate-key list fdup.ind that indexing
// tests new records against. The lists are committed virtual memory that the
// caller releases (VirtualFree with MEM_RELEASE).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file_wait.h"
#include "ranvel.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/field_table.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/virtual_memory.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

constexpr char kSortLibrary[] = "ranvel.dll";
constexpr char kDuplicateList[] = "fdup.ind";
// CreaListaPntDoc rounds its room up past the next multiple of this: 999 records get room for 1000
// pairs, 1000 records get room for 2000. At least one pair beyond the last record therefore stays
// unused.
constexpr size_t kListGrowth = 1000;

// The fields of the session's field table, as the dump readers need them.
std::vector<definition::FieldEntry> sessionFields(HGLOBAL session) {
  // The session stays locked for the whole walk, because the view reads the table that the session
  // owns. The copies let the callers work on after the lock is gone.
  std::vector<definition::FieldEntry> out;
  Locked<SessioneDB> s(session);
  for (const TabellaCampi& e : win::FieldTableView(s ? s->fieldTable : nullptr)) {
    definition::FieldEntry f;
    f.number = static_cast<uint16_t>(e.number);
    f.type = static_cast<uint16_t>(e.type);
    f.length = static_cast<uint16_t>(e.length);
    f.checks.noDuplicates = e.noDuplicates == 1;
    if (const win::SubFieldTableView subs(e.subFields); subs) {
      // The sub-field table has a fixed number of slots with the used ones in front, so type 0
      // ends the walk. The slot's number could not tell: fillFieldTable numbers the unused slots
      // too.
      for (size_t m = 0; m < subs.slots() && subs[m].type != 0; ++m) {
        definition::FieldEntry sub;
        sub.number = static_cast<uint16_t>(m + 1);
        sub.type = static_cast<uint16_t>(subs[m].type);
        sub.length = static_cast<uint16_t>(subs[m].length);
        sub.checks.noDuplicates = subs[m].noDuplicates == 1;
        f.subFields.push_back(sub);
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Whether every record lies where the list's longs can address it.
bool addressable(const std::vector<dump::Span>& spans) {
  return std::all_of(spans.begin(), spans.end(), [](const dump::Span& s) {
    // The end of the record is tested, not only its start, so offset and length both fit a long.
    // An offset of 2147483000 with length 647 ends at 2147483647 and passes; length 648 does not.
    return s.offset + s.length <= static_cast<uint64_t>(INT32_MAX);
  });
}

// The spans as (offset, length) pairs of longs in committed memory, room for `room` pairs.
uint8_t* pairList(const std::vector<dump::Span>& spans, size_t room) {
  // `room` must be at least spans.size(), since the loop below doesn't check it. One pair is the
  // least, so that an empty list still gets an address and null means only that memory ran out.
  uint8_t* list = win::allocCommitted(std::max<size_t>(room, 1) * 8);
  if (!list) return nullptr;
  for (size_t i = 0; i < spans.size(); ++i) {
    // The casts lose nothing only because the callers ask addressable() first. The third record, i
    // = 2, has its offset at byte 16 and its length at byte 20.
    packLong(static_cast<int32_t>(spans[i].offset), list + 8 * i);
    packLong(static_cast<int32_t>(spans[i].length), list + 8 * i + 4);
  }
  return list;
}

std::string localRoot(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return s ? win::blockText(s->localRoot) : std::string();
}

// Writes the duplicate keys of every record through the external sort into
// fdup.ind; false when something failed (reported).
bool writeDuplicateList(File& dumpFile, const std::string& dumpName, const std::vector<dump::Span>& spans,
                        const std::vector<definition::FieldEntry>& fields, HGLOBAL session) {
  win::LoadedLibrary ranvel(kSortLibrary, session);
  if (!ranvel) return false;
  auto open = ranvel.get<PFN_apriFileSort>("apriFileSort");
  auto write = ranvel.get<PFN_scriviFileSort>("scriviFileSort");
  auto close = ranvel.get<PFN_chiudiFileSort>("chiudiFileSort");
  auto sortFile = ranvel.get<PFN_sort>("sort");
  // All four entries are looked up before the work file is opened, so a missing one leaves nothing
  // to close.
  if (!open || !write || !close || !sortFile) return false;
  HANDLE work = open(1, session, nullptr, nullptr);
  if (!work) return false;
  std::string record, keys;
  for (size_t i = 0; i < spans.size(); ++i) {
    record.resize(static_cast<size_t>(spans[i].length));
    if (!dumpFile.readExact(static_cast<uint64_t>(spans[i].offset), record.data(), record.size())) {
      // The work file is a plain handle that no destructor closes: each way out of this loop has
      // to close it.
      close(work, session, nullptr);
      messErrore("F003", dumpName.c_str(), session);
      return false;
    }
    keys.clear();
    // Records are numbered from 1 in the keys, while spans counts from 0: spans[0] gives the keys
    // of record 1.
    dump::appendDuplicateKeys(keys, fields, record, static_cast<int32_t>(i + 1));
    if (!keys.empty() && write(keys.data(), static_cast<LONG>(keys.size()), work, session, nullptr) != 1) {
      close(work, session, nullptr);
      return false;
    }
  }
  // The sort is given file names, not this handle, so it runs only once the close has succeeded.
  if (close(work, session, nullptr) != 1) return false;
  const std::string input = localRoot(session) + "\\fsortind.ind";
  HGLOBAL output = componiNomeFileLocal(kDuplicateList, session);
  if (!output) return false;
  const std::string outputPath = win::blockText(output);
  GlobalFree(output);
  return sortFile(input.c_str(), outputPath.c_str(), 0, 0, 0, 1, session, nullptr) >= 1;
}

}  // namespace

// Answers the count, or -1 on failure; 0 is a valid count. The file stays open for the caller.
LONG WINAPI GetTotRecEntry(HFILE file, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    auto f = win::borrowedFile(core::fromHfile(file));
    const auto count = dump::readRecordCount(*f);
    if (!count) {
      messErrore("F003", core::pathOf(core::fromHfile(file)).c_str(), session);
      return -1;
    }
    return *count;
  });
}

// Answers the list's address, 0 when there are no records, or -1 on failure. A caller must rule
// out both values before it reads or releases the list.
LONG_PTR WINAPI CreaListaTolmDoc(HFILE file, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG_PTR {
    auto f = win::borrowedFile(core::fromHfile(file));
    std::vector<dump::Span> spans;
    switch (dump::listByDirectory(*f, &spans)) {
      case dump::ListStatus::ok: break;
      case dump::ListStatus::ioError:
        messErrore("F003", core::pathOf(core::fromHfile(file)).c_str(), session);
        return -1;
      default: messErrore("S043", core::pathOf(core::fromHfile(file)).c_str(), session); return -1;
    }
    // Asked before pairList, which would give a block even for no records.
    if (spans.empty()) return 0;
    if (!addressable(spans)) {
      messErrore("S043", core::pathOf(core::fromHfile(file)).c_str(), session);
      return -1;
    }
    uint8_t* list = pairList(spans, spans.size());
    if (!list) {
      messErrore("G001", "", session);
      return -1;
    }
    return reinterpret_cast<LONG_PTR>(list);
  });
}

// Answers 0 on failure, unlike CreaListaTolmDoc with its -1. A file without records still gets a
// list, with *records set to 0. Both counts are optional and are written only on success.
LONG_PTR WINAPI CreaListaPntDoc(HFILE file, LONG* records, LONG* fieldCount, LONG mode, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG_PTR {
    auto f = win::borrowedFile(core::fromHfile(file));
    const std::vector<definition::FieldEntry> fields = sessionFields(session);
    if (fields.empty()) return 0;
    std::vector<dump::Span> spans;
    uint64_t bad = 0;
    // Mode 2 starts behind the dump's header; any other mode reads records from byte 0.
    switch (dump::listRecords(*f, mode == 2 ? dump::kHeaderSize : 0, fields.size(), &spans, &bad)) {
      case dump::ListStatus::ok: break;
      case dump::ListStatus::malformedRecord: messErrore("S045", std::to_string(bad).c_str(), session); return 0;
      default:
        messErrore("F003", core::pathOf(core::fromHfile(file)).c_str(), session);
        return 0;
    }
    if (!addressable(spans)) {
      messErrore("F003", core::pathOf(core::fromHfile(file)).c_str(), session);
      return 0;
    }
    // The duplicate list comes before the pair list is allocated, so a failure here has no memory
    // to release. It is skipped when the fields need none, and fdup.ind is then left as it was.
    if (dump::needsDuplicateList(fields) &&
        !writeDuplicateList(*f, core::pathOf(core::fromHfile(file)), spans, fields, session))
      return 0;
    // Room as the list grows, a thousand entries at a time.
    uint8_t* list = pairList(spans, (spans.size() / kListGrowth + 1) * kListGrowth);
    if (!list) {
      messErrore("G001", "", session);
      return 0;
    }
    if (records) *records = static_cast<LONG>(spans.size());
    if (fieldCount) *fieldCount = static_cast<LONG>(fields.size());
    return reinterpret_cast<LONG_PTR>(list);
  });
}
