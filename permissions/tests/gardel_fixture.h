// A database root on the test drive and a session on it whose login dialogs
// come from this test program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gardel.h"
#include "permissions_fixture.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/diritti.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris::test {

// Each test gets a temporary database root and a session whose roots point into it. SetUp must
// make both ready before initLib is given the session handle, and the helpers then change the
// session block under a lock taken for each call. TearDown runs before the members are destroyed,
// so the session handle still exists when the rights are freed.
class GardelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platformFileSystem().makeDirectory(dir_.path() + separator() + "tolm_000");
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    {
      // The inner block releases this lock before initLib receives the same handle.
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = GetModuleHandleA(nullptr);
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  }
  void TearDown() override {
    win::Locked<SessioneDB> s(session_.handle());
    if (s) freeRights(s.get());
  }
  static void freeRights(SessioneDB* s) {
    if (!s->rights) return;
    {
      // The entries hold handles of their own, freed first while the array is locked; the scope
      // then unlocks the array, since GlobalFree needs an unlocked block.
      win::Locked<DirittiDatabase> e(s->rights);
      for (int32_t k = 0; k < s->rightsCount; ++k) {
        if (e.get()[k].fieldEntries) GlobalFree(static_cast<HGLOBAL>(e.get()[k].fieldEntries));
      }
    }
    GlobalFree(s->rights);
    // With the handle null, a second call returns at once.
    s->rights = nullptr;
    s->rightsCount = 0;
  }

  void clearProfile() {
    win::Locked<SessioneDB> s(session_.handle());
    if (s) std::memset(s->profileName, 0, sizeof s->profileName);
  }
  void writeFile(const std::string& bytes) { writePermissions(dir_.path(), bytes); }
  std::string profileName() const { return session_.fields().profileName; }
  void setCurrentDatabase(const std::string& name) {
    win::Locked<SessioneDB> s(session_.handle());
    if (!s) return;
    std::memset(s->databaseName, 0, sizeof s->databaseName);
    // A longer name is cut, keeping the last zero byte as terminator.
    std::memcpy(s->databaseName, name.data(), std::min(name.size(), sizeof s->databaseName - 1));
  }
  HGLOBAL session() const { return session_.handle(); }

  TempDir dir_;
  Session session_;
  MessageLog log_;
};

}  // namespace tolmeris::test
