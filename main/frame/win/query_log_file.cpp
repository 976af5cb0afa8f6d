// The query log flog.log in the user's local folder: written before each
// search, trimmed when a refinement finds nothing, read into the term chain
// of a result window and emptied.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "query_log.h"
#include "tolmeris/notelk.h"
#include "tolmeris/query_terms.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// Keeps the texts of searches in a log file and turns them back into a linked chain of global
// memory blocks, one per term. scriviLogQuery and scriviLogQueryBool write through writeLog, which
// reports a failure to the user, while salvaLogQuery and ripristinaLogQuery hold a copy of the log
// and put it back. leggiTerminiQuery parses the log against the open database's fields, builds a
// new stretch of chain and has convertiTerminiQuery change its values to their shown form before
// joining it to the caller's chain. liberaTerminiQuery frees such a chain together with its
// values.
std::string logPath() {
  return sessionText(&SessioneDB::localRoot) + "\\" + kQueryLogFile;
}

// The fields of the open database, with the sub-fields of structure fields.
std::vector<LogField> logFields() {
  std::vector<LogField> out;
  for (const QueryField& f : sessionQueryFields()) out.push_back({f.code, static_cast<uint16_t>(f.type), f.subField});
  return out;
}

bool writeLog(std::string_view bytes, bool append, const std::string& insert) {
  auto fs = win::makeWin32FileSystem();
  if (writeQueryLog(*fs, logPath(), bytes, append)) return true;
  messErrore("F002", insert.c_str(), program.session);
  return false;
}

}  // namespace

LONG scriviLogQuery(const char* text, LONG append) {
  return writeLog(queryTextLogForm(text ? text : ""), append != 0, kQueryLogFile) ? 1 : 0;
}

// The refinement flag counts twice: it picks the form of the logged text and decides whether that
// text is appended.
LONG scriviLogQueryBool(const char* typed, LONG refinement) {
  return writeLog(dialogLogForm(typed ? typed : "", refinement != 0), refinement != 0, logPath()) ? 1 : 0;
}

SavedQueryLog salvaLogQuery() {
  auto fs = win::makeWin32FileSystem();
  SavedQueryLog saved;
  std::string log;
  FileError error = FileError::none;
  if (readWholeFile(*fs, logPath(), &log, kQueryLogReadLimit, &error)) {
    saved.read = true;
    saved.bytes = std::move(log);
  } else if (error == FileError::notFound || !fs->exists(logPath())) {
    // A log that does not exist is a known state too: read is true and bytes stays unset, so
    // ripristinaLogQuery removes the file. After any other read error read is not set here, and
    // the restore then leaves the log alone.
    saved.read = true;
  }
  return saved;
}

void ripristinaLogQuery(const SavedQueryLog& saved) {
  if (!saved.read) return;
  auto fs = win::makeWin32FileSystem();
  if (!saved.bytes) {
    fs->remove(logPath());
    return;
  }
  if (!writeQueryLog(*fs, logPath(), *saved.bytes, false)) messErrore("F002", logPath().c_str(), program.session);
}

LONG togliUltimaQueryLog() {
  auto fs = win::makeWin32FileSystem();
  if (removeLastQuery(*fs, logPath()) == LogRemoval::done) return 1;
  messErrore("F002", kQueryLogFile, program.session);
  return 0;
}

void liberaTerminiQuery(HGLOBAL head) {
  while (head) {
    HGLOBAL next = nullptr;
    {
      // The next handle and the value are taken while the block is locked; the inner scope ends
      // that lock before the block itself is freed.
      Locked<TermineQuery> t(head);
      if (t) {
        next = t->next;
        if (t->value) GlobalFree(t->value);
      }
    }
    GlobalFree(head);
    head = next;
  }
}

// Returns 1 also when there is no log or no term in it, with *head untouched. Running out of
// memory drops only the new stretch, but a failed conversion frees the caller's whole chain as
// well and sets *head to null.
LONG leggiTerminiQuery(HGLOBAL* head) {
  if (!head) {
    MessageBeep(0);
    return 0;
  }
  auto fs = win::makeWin32FileSystem();
  const auto log = takeQueryLog(*fs, logPath());
  if (!log) return 1;
  const std::vector<LoggedTerm> terms = readLoggedTerms(*log, logFields());
  if (terms.empty()) return 1;
  // The new stretch is made apart, then hung at the end of the chain.
  HGLOBAL first = nullptr;
  HGLOBAL last = nullptr;
  for (const LoggedTerm& term : terms) {
    HGLOBAL block = win::allocBlock(sizeof(TermineQuery));
    HGLOBAL value = term.value ? win::newText(*term.value) : nullptr;
    if (!block || (term.value && !value)) {
      if (block) GlobalFree(block);
      if (value) GlobalFree(value);
      // The current block is not linked yet, so it was freed on its own above; this frees the
      // terms already linked.
      liberaTerminiQuery(first);
      messErrore("G001", "", program.session);
      return 0;
    }
    {
      Locked<TermineQuery> t(block);
      std::memcpy(t->code, term.code.c_str(), std::min<size_t>(3, term.code.size()));
      t->distance = term.distance;
      t->span = term.span ? 1 : 0;
      t->value = value;
    }
    if (last) {
      Locked<TermineQuery> t(last);
      t->next = block;
    } else {
      first = block;
    }
    last = block;
  }
  // Converted before it is joined, so terms already in the caller's chain do not go through
  // displayValue a second time.
  if (!convertiTerminiQuery(first)) {
    liberaTerminiQuery(first);
    liberaTerminiQuery(*head);
    *head = nullptr;
    return 0;
  }
  if (!*head) {
    *head = first;
    return 1;
  }
  HGLOBAL tail = *head;
  for (;;) {
    Locked<TermineQuery> t(tail);
    if (!t) break;
    if (!t->next) {
      t->next = first;
      break;
    }
    tail = t->next;
  }
  return 1;
}

LONG convertiTerminiQuery(HGLOBAL head) {
  const std::vector<LogField> fields = logFields();
  for (HGLOBAL term = head; term;) {
    Locked<TermineQuery> t(term);
    if (!t) return 0;
    // The code may fill its array with no closing zero, so its length is bounded by the array.
    const std::string code(t->code, strnlen(t->code, sizeof t->code));
    uint16_t type = 0;
    for (const LogField& f : fields) {
      if (f.code == code) {
        type = f.type;
        break;
      }
    }
    if (t->value) {
      const std::string value = win::blockText(t->value);
      const std::string shown = displayValue(type, value);
      if (shown != value) {
        HGLOBAL replaced = win::newText(shown);
        // The new text is made before the old one is freed: on failure the term still holds a
        // valid value and the caller can free the chain as usual.
        if (!replaced) {
          messErrore("G001", "", program.session);
          return 0;
        }
        GlobalFree(t->value);
        t->value = replaced;
      }
    }
    term = t->next;
  }
  return 1;
}

}  // namespace tolmeris::frame
