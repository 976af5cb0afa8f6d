// The message library's exports, called as the programs call them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tolmeris/messages/message_file.h"
#include "message_source.h"
#include "test_support.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

// Calls the exports against message files written into a temporary database root, with a test
// session supplying that root and the language. The fixture's tests install a file, load its index
// with CaricaTabella and then ask for texts. The library keeps the loaded index and file name in
// globals but opens the file again at each lookup, so replacing the file affects later lookups
// even without a new load. takeText frees the block it is given and turns a null one into
// "<null>", which keeps a failure apart from an empty text.
std::string takeText(HGLOBAL block) {
  if (!block) return "<null>";
  std::string text = Session::text(block);
  GlobalFree(block);
  return text;
}

// A database root whose system folder holds message files.
class Notelk : public ::testing::Test {
 protected:
  // The system folder must exist before install writes into it.
  void SetUp() override {
    CreateDirectoryA(databaseFolder(dir_.path(), 0).c_str(), nullptr);
    session_.setDatabaseRoot(dir_.path());
    session_.setLanguage(kLanguageItalian);
  }
  // The name depends on the language alone, so a second install for a language replaces the file
  // that lookups reopen.
  void install(int language, const std::string& bytes) {
    test::writeFile(systemFileName(dir_.path(), messages::messageFileName(language)), bytes);
  }
  void installFixture() {
    // Five records, so a load returns 6. Q001 has two markers and Q002 one, Q003 is longer than a
    // status text may be, and S000 checks that an empty text is still a text.
    install(kLanguageItalian, messages::buildMessageFile({{"G001", "Memoria insufficiente"},
                                                           {"Q001", "axxxbxxxc"},
                                                           {"Q002", "Il file xxx manca"},
                                                           {"Q003", std::string(400, 'l')},
                                                           {"S000", ""}}));
  }
  test::TempDir dir_;
  Session session_;
};

TEST_F(Notelk, LoadsTheBuiltFileOfEachLanguage) {
  struct Case {
    int language;
    const char* source;
    // Language 7 has no file of its own: messageFileName falls back to the Italian one, so ita.txt
    // is expected.
    int codePage;
  } cases[] = {{100, "ita.txt", 1252}, {101, "ing.txt", 1252}, {102, "gre.txt", 1253}, {7, "ita.txt", 1252}};
  for (const Case& c : cases) {
    const char* file = messages::messageFileName(c.language);
    test::writeFile(systemFileName(dir_.path(), file), test::readFile(test::builtSystemFile(file)));
    // The expected texts are parsed from the source in the same code page, which checks the built
    // file against what it is compiled from.
    auto parsed = messages::parseMessageSource(
        test::readFile(test::buildPath("TOLMERIS_SOURCE_DIR", std::string("messages/texts/") + c.source)),
        c.codePage);
    session_.setLanguage(c.language);
    EXPECT_EQ(CaricaTabella(nullptr, session_.handle()), LONG(parsed.texts.size() + 1)) << c.language;
    for (const messages::MessageText& t : parsed.texts) {
      // A text with a marker would fail here, because applyInserts gives nothing when a marker
      // meets an empty insert.
      if (messages::countInserts(t.text) == 0) {
        EXPECT_EQ(takeText(errore(t.code.c_str(), "", session_.handle())), t.text) << t.code;
      }
    }
  }
}

TEST_F(Notelk, BuildsTextsWithInserts) {
  installFixture();
  MessageLog log;
  ASSERT_EQ(CaricaTabella(nullptr, session_.handle()), 6);
  HGLOBAL s = session_.handle();
  // errore passes no second insert at all, so the second marker stays in the text instead of
  // failing.
  EXPECT_EQ(takeText(errore("Q001", "1", s)), "a1bxxxc");
  EXPECT_EQ(takeText(errore2("Q001", "1", "2", s)), "a1b2c");
  EXPECT_EQ(takeText(errore("G001", "", s)), "Memoria insufficiente");
  // A null insert counts as empty, which is accepted because G001 has no marker to fill.
  EXPECT_EQ(takeText(errore("G001", nullptr, s)), "Memoria insufficiente");
  EXPECT_EQ(takeText(errore("S000", "x", s)), "");
  EXPECT_EQ(log.beeps(), 0);

  // Each failure beeps and gives nothing.
  EXPECT_EQ(takeText(errore("Q002", "", s)), "<null>");
  // errore2 turns the null into an empty second insert, and the marker left after the first
  // replacement then has nothing to take.
  EXPECT_EQ(takeText(errore2("Q001", "1", nullptr, s)), "<null>");
  EXPECT_EQ(takeText(errore("A000", "x", s)), "<null>");
  EXPECT_EQ(takeText(errore("Z999", "x", s)), "<null>");
  EXPECT_EQ(takeText(errore(nullptr, "x", s)), "<null>");
  EXPECT_EQ(log.beeps(), 5);
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(Notelk, ShowsTextsInTheSuitesBox) {
  installFixture();
  MessageLog log;
  ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
  EXPECT_EQ(messErrore("Q002", "fdef.def", session_.handle()), 1);
  EXPECT_EQ(messErrore2("Q001", "1", "2", session_.handle()), 1);
  EXPECT_EQ(messErrore("Q002", "", session_.handle()), 0);
  EXPECT_EQ(log.boxes(), (std::vector<std::string>{"Il file fdef.def manca", "a1b2c"}));
  // The third call shows no box, yet its code is logged, because the code is noted before the text
  // is looked up.
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"Q002", "Q001", "Q002"}));
  const std::string first = log.lines()[1];
  EXPECT_EQ(first.substr(0, 13), "box\tTolmeris\t");
  char style[16];
  // Eight hex digits, here 00002000, and the closing NUL fit the 16 bytes.
  snprintf(style, sizeof style, "%08x", unsigned(MB_OK | MB_TASKMODAL));
  EXPECT_NE(first.find(style), std::string::npos);
}

TEST_F(Notelk, StatusTextIsRawAndBounded) {
  installFixture();
  MessageLog log;
  ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
  HGLOBAL bar = msgBar("Q002", session_.handle());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GlobalSize(bar), kStatusTextBlock);
  EXPECT_EQ(takeText(bar), "Il file xxx manca");
  // One byte of the block is kept for the closing NUL, so 400 letters are cut to 299.
  EXPECT_EQ(takeText(msgBar("Q003", session_.handle())), std::string(299, 'l'));
  EXPECT_EQ(msgBar("Q002", nullptr), nullptr);
  EXPECT_EQ(msgBar("Q999", session_.handle()), nullptr);
  // Only Q999 beeps: a null session returns before any lookup.
  EXPECT_EQ(log.beeps(), 1);
}

TEST_F(Notelk, LoadFailures) {
  MessageLog log;
  // No message file: the service's own text and the full name.
  EXPECT_EQ(CaricaTabella(nullptr, session_.handle()), 0);
  const std::string path = systemFileName(dir_.path(), "fmsgita.fus");
  EXPECT_EQ(log.boxes(), std::vector<std::string>{"Impossibile aprire il file " + path});

  session_.setLanguage(kLanguageEnglish);
  log.clear();
  EXPECT_EQ(CaricaTabella(nullptr, session_.handle()), 0);
  EXPECT_EQ(log.boxes(), std::vector<std::string>{"Cannot open the file " +
                                                  systemFileName(dir_.path(), "fmsging.fus")});

  // A file whose index has no loadable entry keeps the index loaded before.
  session_.setLanguage(kLanguageItalian);
  installFixture();
  ASSERT_EQ(CaricaTabella(nullptr, session_.handle()), 6);
  // An empty index returns 0 before the globals are replaced, so the five entries loaded above
  // remain.
  install(kLanguageItalian, messages::buildMessageFile({}));
  EXPECT_EQ(CaricaTabella(nullptr, session_.handle()), 0);
  install(kLanguageItalian, std::string(100, 'x'));  // truncated before the index offset
  EXPECT_EQ(CaricaTabella(nullptr, session_.handle()), 0);
  // The file read at each lookup is now damaged: the lookup fails cleanly.
  log.clear();
  // G001 is still found in the kept index, but its offset is now read from the 100-byte file,
  // which holds no such record.
  EXPECT_EQ(takeText(errore("G001", "", session_.handle())), "<null>");
  EXPECT_EQ(log.beeps(), 1);
}

TEST(NotelkNumbers, PackAndUnpack) {
  char buffer[8] = {};
  LongToAsci(-2, buffer, 2);
  // The length is given because the bytes contain NULs. -2 is stored low byte first at offset 2,
  // and the bytes on both sides stay untouched.
  EXPECT_EQ(std::string(buffer, 8), std::string("\0\0\xFE\xFF\xFF\xFF\0\0", 8));
  EXPECT_EQ(AsciToLong(buffer, 2), -2);
  WordToAsci(0x1234, buffer, 0);
  EXPECT_EQ(AsciToWord(buffer, 0), 0x1234);
  EXPECT_EQ(buffer[0], '\x34');
}

// The real box: task-modal, captioned "Tolmeris", found and closed by another thread.
TEST_F(Notelk, MessageBoxAppearsOnScreen) {
  installFixture();
  ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
  std::atomic<bool> done{false};
  std::string seen;
  // The thread must start first, since messErrore does not return until the box is closed. It
  // polls 200 times at 50 ms, about ten seconds.
  std::thread closer([&] {
    for (int i = 0; i < 200 && !done; ++i) {
      HWND box = test::findOwnWindow("Tolmeris", "#32770");
      if (box) {
        char text[256] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        seen = text;
        // The text is read before this closes the box, and posting does not wait for the box's
        // thread.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(50);
    }
  });
  EXPECT_EQ(messErrore("Q002", "fdef.def", session_.handle()), 1);
  done = true;
  // Joining before seen is read ensures that the other thread has finished writing it.
  closer.join();
  EXPECT_EQ(seen, "Il file fdef.def manca");
}

}  // namespace
}  // namespace tolmeris
