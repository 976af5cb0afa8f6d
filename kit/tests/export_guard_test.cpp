// The export guard: an export whose body throws answers its own failure
// value, only an allocation failure is shown, and nothing reaches the caller.
#include "tolmeris/win/export_guard.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

// How a body ends: with its answer, or with one kind of exception.
enum class Ending { answers, noMemory, outOfRange, runtimeError, notAnException };

void end(Ending ending) {
  switch (ending) {
    case Ending::answers:
      return;
    case Ending::noMemory:
      throw std::bad_alloc();
    case Ending::outOfRange:
      (void)std::vector<int>().at(1);
      return;
    case Ending::runtimeError:
      throw std::runtime_error("the body failed");
    case Ending::notAnException:
      throw 7;
  }
}

const char* nameOf(Ending ending) {
  switch (ending) {
    case Ending::answers:
      return "answers";
    case Ending::noMemory:
      return "bad_alloc";
    case Ending::outOfRange:
      return "out_of_range";
    case Ending::runtimeError:
      return "runtime_error";
    case Ending::notAnException:
      return "int";
  }
  return "?";
}

// An export as the libraries write theirs; the tests call it through a
// pointer, as a program calls a library's export.
LONG WINAPI probeExport(LONG ending, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    end(static_cast<Ending>(ending));
    return 5;
  });
}

TEST(ExportGuard, AnswersTheFailureValueAndShowsOnlyAnAllocationFailure) {
  struct Case {
    Ending ending;
    LONG result;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {Ending::answers, 5, {}},       {Ending::noMemory, -1, {"G001"}}, {Ending::outOfRange, -1, {}},
      {Ending::runtimeError, -1, {}}, {Ending::notAnException, -1, {}},
  };
  LONG(WINAPI* volatile exported)(LONG, HGLOBAL) = probeExport;
  Session session;
  // An export without a session shows its failure all the same.
  for (HGLOBAL handle : {session.handle(), HGLOBAL{nullptr}}) {
    for (const Case& c : cases) {
      MessageLog log;
      EXPECT_EQ(exported(static_cast<LONG>(c.ending), handle), c.result) << nameOf(c.ending);
      EXPECT_EQ(log.codes(), c.codes) << nameOf(c.ending) << (handle ? " with a session" : " without one");
    }
  }
}

TEST(ExportGuard, TheFailureValueIsOfTheExportsOwnType) {
  MessageLog log;
  const auto failing = [](auto answer) {
    return [answer]() -> decltype(answer) {
      end(Ending::noMemory);
      return answer;
    };
  };
  int block = 0;
  EXPECT_EQ(win::guardExport(nullptr, nullptr, failing(static_cast<HGLOBAL>(&block))), nullptr);
  EXPECT_EQ(win::guardExport(INVALID_HANDLE_VALUE, nullptr, failing(static_cast<HANDLE>(&block))),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::guardExport(HFILE_ERROR, nullptr, failing(HFILE{3})), HFILE_ERROR);
  // The widest value of the type: past 32 bits on x86_64.
  constexpr LONG_PTR wide = std::numeric_limits<LONG_PTR>::max();
  EXPECT_EQ(win::guardExport(-1, nullptr, failing(wide)), -1);
  EXPECT_EQ(win::guardExport(std::nullopt, nullptr, failing(std::optional<std::string>("text"))), std::nullopt);
  // What a body answers passes through whole.
  EXPECT_EQ(win::guardExport(std::nullopt, nullptr, [] { return std::optional<std::string>(std::string(300, 'x')); }),
            std::string(300, 'x'));
  EXPECT_EQ(win::guardExport(-1, nullptr, [] { return wide; }), wide);
  EXPECT_EQ(log.codes(), std::vector<std::string>(5, "G001"));
}

TEST(ExportGuard, AnExportWithoutAResultStopsWhereItsBodyFailed) {
  for (Ending ending : {Ending::answers, Ending::noMemory, Ending::runtimeError}) {
    MessageLog log;
    Session session;
    int reached = 0;
    win::guardExport(session.handle(), [&] {
      ++reached;
      end(ending);
      ++reached;
    });
    EXPECT_EQ(reached, ending == Ending::answers ? 2 : 1) << nameOf(ending);
    EXPECT_EQ(log.codes(), ending == Ending::noMemory ? std::vector<std::string>{"G001"} : std::vector<std::string>{})
        << nameOf(ending);
  }
}

// A library with its own report of an allocation failure (the message
// service, the sort) hands it to the guard in place of "G001".
TEST(ExportGuard, ALibrarysOwnReportTakesThePlaceOfG001) {
  for (Ending ending : {Ending::answers, Ending::noMemory, Ending::outOfRange, Ending::notAnException}) {
    MessageLog log;
    int reports = 0;
    const LONG result = win::guardExportWith(
        0, [&] { ++reports; },
        [&]() -> LONG {
          end(ending);
          return 1;
        });
    EXPECT_EQ(result, ending == Ending::answers ? 1 : 0) << nameOf(ending);
    EXPECT_EQ(reports, ending == Ending::noMemory ? 1 : 0) << nameOf(ending);
    EXPECT_TRUE(log.codes().empty()) << nameOf(ending);
  }
  int reports = 0;
  win::guardExportWith([&] { ++reports; }, [] { end(Ending::noMemory); });
  EXPECT_EQ(reports, 1);
}

TEST(ExportGuard, AReportThatFailsInTurnStaysInsideToo) {
  const auto failingReport = [] { throw std::bad_alloc(); };
  EXPECT_EQ(win::guardExportWith(-2, failingReport, []() -> LONG { throw std::bad_alloc(); }), -2);
  win::guardExportWith(failingReport, [] { end(Ending::noMemory); });
  static_assert(noexcept(win::guardExportWith(0, failingReport, [] { return 1; })));
  static_assert(noexcept(win::guardExport(0, nullptr, [] { return 1; })));
  static_assert(noexcept(win::guardExport(nullptr, [] {})));
}

TEST(ExportGuard, ACleanupRunsAndLetsNothingOut) {
  int ran = 0;
  win::guardCleanup([&] { ++ran; });
  for (Ending ending : {Ending::noMemory, Ending::runtimeError, Ending::notAnException}) {
    win::guardCleanup([&] {
      ++ran;
      end(ending);
    });
  }
  EXPECT_EQ(ran, 4);
  static_assert(noexcept(win::guardCleanup([] {})));
}

}  // namespace
}  // namespace tolmeris
