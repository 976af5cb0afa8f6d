// The fixture of the tests that drive the entry library's Win32 layer in
// their own process: a database of every field type written by the
// definition code, opened in a session of a chosen language, and the entry
// dialog run on a thread of its own.
#pragma once

#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "program_run.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/db_link_file.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "value_nodes.h"
#include "vessin.h"
#include "win_test_support.h"

namespace tolmeris::entry {

using definition::FieldEntry;
using test::field;
using win::Locked;

constexpr int kCode = 7;

using test::eventually;

// The session language that the harness's TOLMERIS_LANGUAGE names
// ("Italiano", "Inglese", "Greco"); Italian when it names none.
inline int32_t languageNamed(const char* name) {
  const std::string n = name ? name : "";
  return n == "Greco" ? kLanguageGreek : n == "Inglese" ? kLanguageEnglish : kLanguageItalian;
}

// Every field type a form can hold (no dictionary, whose field needs its
// dictionary file), each with a name and a code of its own.
inline std::vector<definition::FieldEntry> everyType() {
  std::vector<FieldEntry> fields;
  uint16_t number = 1;
  for (uint16_t type = 1; type <= 31; ++type) {
    if (type == kDictionary) continue;
    char name[32], code[4];
    std::snprintf(name, sizeof name, "Campo di tipo %u", type);
    std::snprintf(code, sizeof code, "T%02u", type);
    uint16_t length = 20;
    if (type == kDate || type == kDateSecondForm) length = 8;
    if (type == kFullText || type == kFullTextNotIndexed) length = 0;
    FieldEntry f = field(number++, name, code, type, length);
    if (type == kStructure) {
      f.structure = true;
      f.length = 0;
      f.subFields = {field(1, "Parte", "PAR", kAlphanumeric, 10)};
    }
    fields.push_back(f);
  }
  return fields;
}

class EntryLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(attachLibrary(GetModuleHandleA(nullptr)));
    db_.code = kCode;
    db_.name = "Nuovi";
    db_.fields = everyType();
    db_.autonumbers = {{"T20", "AB", 4, 7}};
  }
  void TearDown() override {
    closeSession();
    detachLibrary();
  }

  std::string folder() const { return databaseFolder(dir_.path(), kCode); }
  std::string localFolder() const { return localDatabaseFolder(dir_.file("local"), kCode); }

  // Writes the database and opens it in a session of `language`, as `profile`.
  void open(int32_t language = kLanguageItalian, const char* profile = "Administrator") {
    test::writeFixtureDatabase(dir_.path(), db_);
    std::vector<dblink::Entry> links;
    for (const FieldEntry& f : db_.fields)
      if (f.type == kDbLink || f.type == kDbLinkSpan) links.push_back({f.name, "Altro"});
    if (!links.empty()) test::writeFile(folder() + "\\" + dblink::kFileName, dblink::encode(links));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(kCode);
    session_.setLanguage(language);
    resources_ = LoadLibraryA(language == kLanguageGreek     ? "morvith.dll"
                              : language == kLanguageEnglish ? "sanvith.dll"
                                                             : "pelith.dll");
    ASSERT_TRUE(resources_);
    {
      Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = resources_;
      std::snprintf(s->profileName, sizeof s->profileName, "%s", profile);
      std::snprintf(s->databaseName, sizeof s->databaseName, "%s", db_.name.c_str());
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1) << ::testing::PrintToString(log_.lines());
    library.session = session_.handle();
  }

  void closeSession() {
    Locked<SessioneDB> s(session_.handle());
    if (s && s->fieldTable) GlobalFree(s->fieldTable);
    if (s) s->fieldTable = nullptr;
    if (resources_) FreeLibrary(resources_);
    resources_ = nullptr;
  }

  // Runs dataEntry on a thread of its own with a frame window of that
  // thread, as the main program runs it.
  class Run {
   public:
    explicit Run(HGLOBAL session) {
      thread_ = std::thread([this, session] {
        threadId_ = GetCurrentThreadId();
        HWND frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                     nullptr, nullptr);
        result_ = dataEntry(frame, session);
        DestroyWindow(frame);
        ended_ = true;
      });
    }
    ~Run() {
      if (thread_.joinable()) {
        if (!ended_) PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
      }
    }
    // The entry dialog, once it shows its toolbar and its form window (made
    // after the toolbar, with the store opened).
    HWND dialog() {
      HWND found = nullptr;
      eventually(
          [&] {
            if (ended_) return true;
            if (!library.entryWindow || !IsWindowVisible(library.entryWindow)) return false;
            EnumThreadWindows(
                threadId_,
                [](HWND w, LPARAM p) CALLBACK -> BOOL {
                  if (!GetDlgItem(w, IDC_ENTRY_TOOLBAR) || !IsWindowVisible(w)) return TRUE;
                  *reinterpret_cast<HWND*>(p) = w;
                  return FALSE;
                },
                reinterpret_cast<LPARAM>(&found));
            return found != nullptr;
          },
          30);
      return found;
    }
    // dataEntry's result once it returned, or -99.
    LONG result(double seconds = 10) {
      if (!eventually([&] { return ended_.load(); }, seconds)) return -99;
      thread_.join();
      return result_;
    }

   private:
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<bool> ended_{false};
    LONG result_ = -99;
  };

  // A copy of the open dialog's session block and its slots.
  EntrySession entrySession() {
    Locked<EntrySession> e(library.entrySession);
    return e ? *e.get() : EntrySession{};
  }
  std::vector<FieldSlot> slots() {
    Locked<EntrySession> e(library.entrySession);
    if (!e || !e->slots) return {};
    Locked<FieldSlot> s(e->slots);
    return std::vector<FieldSlot>(s.get(), s.get() + e->slotCount);
  }

  test::MessageLog log_;
  test::TempDir dir_;
  test::Session session_;
  test::FixtureDatabase db_;
  HINSTANCE resources_ = nullptr;
};

}  // namespace tolmeris::entry
