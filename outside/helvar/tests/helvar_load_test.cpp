// helvar.dll loaded by name for each query, as its callers bind it: this
// program does not link the library, so each free really unloads it.
#include "helvar_session.h"

namespace tolmeris::test {
namespace {

// Callers load the library for each query: a long session must not use up
// what the process has (the thread-local slots of the library's thread support).
TEST_F(HelvarTest, ThousandsOfQueriesEachLoadingTheLibrary) {
  for (int i = 0; i < 1200; ++i) {
    HMODULE library = LoadLibraryA("helvar.dll");
    ASSERT_NE(library, nullptr) << i;
    auto fn = reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(library, "search")));
    ASSERT_EQ(fn("TIT='legge'#", session_.handle(), nullptr, 0), 2) << i;
    FreeLibrary(library);
  }
  const DWORD slot = TlsAlloc();
  EXPECT_NE(slot, TLS_OUT_OF_INDEXES);
  TlsFree(slot);
}

}  // namespace
}  // namespace tolmeris::test
