// Opening shared files of the suite, with the modes of the older file calls.
#pragma once

#include <windows.h>

#include <string>

#include "tolmeris/writer_marks.h"

namespace tolmeris::core {

// Opens `file` with an OpenFile-style mode (OF_READ, OF_WRITE, OF_READWRITE,
// OF_CREATE and the OF_SHARE_ flags). Names of any length are accepted.
// Gives the handle or INVALID_HANDLE_VALUE with the system error in *error.
HANDLE openWithMode(const char* file, UINT mode, DWORD* error);

// How a reader opens fdef.def to test the database lock or to read the
// definition: for reading, sharing reading. Readers never exclude each other;
// they fail only while a writer holds the file exclusively, and a writer's
// exclusive open fails while a reader has it open (for the moment of its read).
inline constexpr UINT kDefinitionReadMode = OF_READ | OF_SHARE_DENY_WRITE;
inline constexpr DWORD kDefinitionReadShare = FILE_SHARE_READ;

// Writers before readers. Readers open fdef.def one after another, and a
// writer's exclusive open gets in only through a gap between them: with a
// few busy readers it could wait for seconds. So a writer whose open is
// refused holds a mark beside the file while it waits (`WriterWaiting`), and
// a reader that finds a waiting writer's mark lets it in first
// (`letWaitingWriterIn`): it waits until the mark is gone, for at most
// kWriterFirstWait milliseconds, then goes its way as before. The mark is
// deleted when the writer's handle to it closes, however the writer ends, so
// none is left behind; one left by a system that kept it is removed by the
// next reader.
inline constexpr DWORD kWriterFirstWait = kWriterFirstWaitMs;

// The mark's name beside `definitionPath`.
std::string writerMarkPath(const std::string& definitionPath);

// A writer that waits behind a preparation (an update's or an indexing
// run's, made holding fdef.def as a reader does, its mark
// kWriterPreparingMark held) does not hold the mark while the preparation
// lasts: the preparation keeps it out however readers come, and readers
// held back meanwhile would only wait as long. Each retry of the writer's
// open looks again (`refresh`), so the mark is raised once the preparation
// is over.
class WriterWaiting {
 public:
  explicit WriterWaiting(const std::string& definitionPath);
  ~WriterWaiting();
  WriterWaiting(const WriterWaiting&) = delete;
  WriterWaiting& operator=(const WriterWaiting&) = delete;

  // Holds the mark, or lets it go while a preparation lasts.
  void refresh();

 private:
  void raise();
  void lower();

  std::string definitionPath_;
  HANDLE mark_ = INVALID_HANDLE_VALUE;
  WriterWaiting* outer_ = nullptr;
};

// Whether an update or an indexing run prepares its work beside
// `definitionPath` now (its mark held; one held by nobody is removed).
bool writerPreparing(const std::string& definitionPath);

// The innermost writer of this thread waiting now, or null.
WriterWaiting* writerWaitingHere();

// Before a reader's open of `definitionPath`: waits while a writer of another
// thread waits for the file (a thread never waits for its own writer).
void letWaitingWriterIn(const std::string& definitionPath);

// True for the errors that mean "another process holds the file".
inline bool heldByAnother(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// HFILE results carry handles, which Windows keeps within 32 bits.
inline HFILE toHfile(HANDLE h) { return static_cast<HFILE>(reinterpret_cast<INT_PTR>(h)); }
inline HANDLE fromHfile(HFILE h) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(h)); }

// The full name of the file that an open handle reads, for the messages
// that name it ("F003"); empty when the system cannot tell.
std::string pathOf(HANDLE file);

// Reads `size` bytes at `offset` of an open handle; false on a short read.
bool readAt(HANDLE file, DWORD offset, void* data, DWORD size);

// Reads a whole open file of at most `limit` bytes; false when it is larger
// or comes short.
bool readWhole(HANDLE file, std::string* out, size_t limit);

}  // namespace tolmeris::core
