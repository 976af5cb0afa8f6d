// Exported functions: the guard that lets no exception cross into the caller
// of an export.
//
// One policy for every export of every library:
// - an allocation failure (std::bad_alloc) is shown: "G001" through the
//   message service, or the library's own report where it has one (the
//   message service itself, the sort's progress window);
// - any other exception is not shown: the export answers its own failure
//   value, as for any other failure it does not report;
// - either way the export answers its failure value and nothing is thrown
//   to the caller.
//
//   LONG WINAPI someExport(HGLOBAL session, ...) {
//     return guardExport(-1, session, [&]() -> LONG { ... });
//   }
#pragma once

#include <windows.h>

#include <new>
#include <type_traits>
#include <utility>

namespace tolmeris::win {

// Shows "G001" through the message service, in the language of `session`
// (which may be 0: an export without a session shows the text of the message
// file that the service has loaded).
void showExportFailure(HGLOBAL session) noexcept;

namespace detail {

// Calls an export's report of an allocation failure; a report that fails in
// turn has nothing left to tell and is not let out either.
template <typename Report>
void reportExportFailure(Report& reportNoMemory) noexcept {
  try {
    reportNoMemory();
  } catch (...) {
    // The guard itself: the report's own failure stays on this side too.
  }
}

}  // namespace detail

// Runs `body` where nothing may be thrown: work done on the way out of a
// scope (a destructor that puts a session back). Whatever it throws stays
// here; the caller checks the state again before it relies on it.
template <typename Body>
void guardCleanup(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    // The guard itself: a destructor lets nothing out.
  }
}

// Runs `body` (a callable without arguments) for an export and gives its
// result. When the body throws, the export answers `failed` (converted to the
// body's result type); an allocation failure calls `reportNoMemory` first.
template <typename Failed, typename Report, typename Body>
auto guardExportWith(Failed&& failed, Report&& reportNoMemory, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  using Result = std::invoke_result_t<Body&>;
  static_assert(!std::is_void_v<Result>, "an export without a result takes no failure value");
  static_assert(std::is_convertible_v<Failed, Result>, "the failure value must be one of the export's results");
  try {
    return body();
  } catch (const std::bad_alloc&) {
    detail::reportExportFailure(reportNoMemory);
  } catch (...) {
    // The guard itself: whatever else the body threw is answered with the
    // export's failure value and shown nowhere.
  }
  return std::forward<Failed>(failed);
}

// The same for an export without a result.
template <typename Report, typename Body>
void guardExportWith(Report&& reportNoMemory, Body&& body) noexcept {
  static_assert(std::is_void_v<std::invoke_result_t<Body&>>, "an export with a result needs its failure value");
  try {
    body();
  } catch (const std::bad_alloc&) {
    detail::reportExportFailure(reportNoMemory);
  } catch (...) {
    // The guard itself: whatever else the body threw ends the call quietly.
  }
}

// guardExportWith for the libraries that show their messages through the
// message service: an allocation failure shows "G001" in the language of
// `session` (0 for an export that has none).
template <typename Failed, typename Body>
auto guardExport(Failed&& failed, HGLOBAL session, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  return guardExportWith(
      std::forward<Failed>(failed), [session] { showExportFailure(session); }, body);
}

// The same for an export without a result.
template <typename Body>
void guardExport(HGLOBAL session, Body&& body) noexcept {
  guardExportWith([session] { showExportFailure(session); }, body);
}

}  // namespace tolmeris::win
