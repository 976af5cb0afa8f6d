// The database's deletion log, written by the main program after a record
// was changed in place: its text before and after the change.
#include "tolmeris/deletion_log.h"

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::frame {

// Gives 1 when the entry was appended and -1 for every other outcome. The offset and length say
// where the record's text lies in the text file, from which the entry is built.
LONG scriviLogCancellazione(WORD kind, LONG record, LONG textOffset, LONG textLength) {
  const std::string logName = win::blockText(componiNomeFile(deletion_log::kFileName, program.session));
  const std::string textName = win::blockText(componiNomeFile(records::kTextFile, program.session));
  if (logName.empty() || textName.empty()) {
    messErrore("G001", "", program.session);
    return -1;
  }
  // Other programs may read the texts meanwhile but not write them. A wait the user gave up
  // returns quietly; a real failure gets a message.
  HFILE texts = OpenFileWait(program.frame, textName.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  if (texts == static_cast<HFILE>(kWaitCancelled)) return -1;
  if (texts == HFILE_ERROR) {
    messErrore("F002", textName.c_str(), program.session);
    return -1;
  }
  // The handle has its owner before the log is opened, so the early returns below still close it.
  auto textFile = win::adoptHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(texts)));
  // The share mode 0 keeps everyone else out while the entry is written, and OPEN_ALWAYS creates
  // the log on its first use.
  HANDLE log = CreateFileWait(program.frame, logName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, 0);
  if (log == reinterpret_cast<HANDLE>(static_cast<INT_PTR>(kWaitCancelled))) return -1;
  if (log == INVALID_HANDLE_VALUE || !log) {
    messErrore("F002", logName.c_str(), program.session);
    return -1;
  }
  auto logFile = win::adoptHandle(log);
  records::RecordPnt entry;
  entry.textOffset = textOffset;
  entry.textLength = textLength;
  switch (deletion_log::appendEntry(*logFile, *textFile, kind, record, entry, deletion_log::localStamp())) {
    case deletion_log::Append::ok:
      return 1;
    case deletion_log::Append::unreadable:
      messErrore("F003", textName.c_str(), program.session);
      return -1;
    case deletion_log::Append::writeFailed:
      messErrore("F008", "", program.session);
      return -1;
  }
  return -1;
}

}  // namespace tolmeris::frame
