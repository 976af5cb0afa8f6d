// DocToTxt on documents of every kind the conversion knows and on those it
// must refuse, through the control and the word processor registered in the
// test prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <thread>

#include "test_support.h"
#include "tolmeris/ids/convert_ids.h"
#include "tressin.h"
#include "win_test_support.h"

namespace {

// The block's text and whether it has the promised form: movable, the text,
// then exactly 4 zero bytes.
struct Converted {
  // Stays false when DocToTxt gives no block, and also when the block cannot be locked or is
  // shorter than its four closing bytes.
  bool ok = false;
  std::string text;
};

// Copies the text out and frees the block, so callers hold no global memory. A refusal records no
// test failure here; it comes back as `ok` false, which lets the tests for refused documents use
// the same helper.
Converted convert(const std::string& path) {
  Converted out;
  HGLOBAL block = DocToTxt(path.c_str());
  if (!block) return out;
  EXPECT_FALSE(GlobalFlags(block) & GMEM_INVALID_HANDLE) << path;
  const size_t size = GlobalSize(block);
  const char* bytes = static_cast<const char*>(GlobalLock(block));
  // For a fixed block the handle is the pointer itself, so a locked address that differs from the
  // handle shows a movable one.
  EXPECT_NE(bytes, static_cast<const void*>(block)) << "a fixed block: " << path;
  EXPECT_GE(size, 4u);
  if (bytes && size >= 4) {
    // For the text "testo" the block has 9 bytes: the first 5 are the text and the last 4 must be
    // zero.
    out.text.assign(bytes, size - 4);
    EXPECT_EQ(std::string(bytes + size - 4, 4), std::string(4, '\0')) << path;
    // A zero inside the text would mean that the block is larger than the text plus 4.
    EXPECT_EQ(out.text.find('\0'), std::string::npos) << path;
    out.ok = true;
  }
  GlobalUnlock(block);
  GlobalFree(block);
  return out;
}

// RichEdit ends the last paragraph its own way; the comparisons leave it out.
std::string withoutFinalBreak(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// In `text`, an empty string and nullopt differ: the first expects a successful conversion that
// yields nothing, the second expects no block at all.
struct DocumentCase {
  const char* name;
  const char* file;
  const char* bytes;  // nullptr: the file is not made
  std::optional<std::string> text;
};

TEST(DocToTxt, DocumentsToText) {
  tolmeris::test::TempDir dir;
  const DocumentCase cases[] = {
      {"plain text passes as it is, in the ANSI code page", "nota.txt", "citt\xE0 di Roma\r\nseconda riga",
       std::string("citt\xE0 di Roma\r\nseconda riga")},
      {"RTF paragraphs, escaped and Unicode letters", "atto.rtf",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Legge sulla citt\\'e0\\par "
       "perch\\u233\\'e9 il bilancio\\par}",
       std::string("Legge sulla citt\xE0\r\nperch\xE9 il bilancio")},
      {"an empty text", "vuoto.txt", "", std::string()},
      {"an RTF without text", "vuoto.rtf", "{\\rtf1\\ansi }", std::string()},
      {"a missing document", "assente.rtf", nullptr, std::nullopt},
      {"a kind the word processor does not open", "atto.doc", "testo qualsiasi", std::nullopt},
  };
  for (const DocumentCase& c : cases) {
    const std::string path = dir.path() + "\\" + c.file;
    // An empty string still makes a file, of zero bytes; only a null pointer leaves the path
    // without one.
    if (c.bytes) tolmeris::test::writeFile(path, c.bytes);
    const Converted got = convert(path);
    EXPECT_EQ(got.ok, c.text.has_value()) << c.name;
    if (got.ok && c.text) {
      EXPECT_EQ(withoutFinalBreak(got.text), *c.text) << c.name;
    }
  }
}

TEST(DocToTxt, TheTextIsLeftOnTheClipboard) {
  tolmeris::test::TempDir dir;
  const std::string path = dir.path() + "\\nota.txt";
  tolmeris::test::writeFile(path, "testo copiato");
  ASSERT_TRUE(convert(path).ok);
  // Opening succeeds only if the conversion has closed the clipboard behind it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle belongs to the clipboard, so it is unlocked below but not freed.
  HANDLE text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "testo copiato");
  GlobalUnlock(text);
  CloseClipboard();
}

TEST(DocToTxt, MalformedRtfGivesWhatRichEditReads) {
  tolmeris::test::TempDir dir;
  const char* damaged[] = {"{\\rtf1 testo {{{{ senza fine", "{\\rtf1 \\'zz\\u99999999 \\bin999999 x}",
                           "{\\rtf1 {\\fonttbl{\\f0", "{\\rtf1}}}}}} coda"};
  int i = 0;
  for (const char* bytes : damaged) {
    // The counter gives each damaged text its own file, from rotto0.rtf to rotto3.rtf.
    const std::string path = dir.path() + "\\rotto" + std::to_string(i++) + ".rtf";
    tolmeris::test::writeFile(path, bytes);
    // Whatever the reading gives, a well-formed block or none, and no crash.
    const Converted got = convert(path);
    if (got.ok) {
      EXPECT_EQ(got.text.find('\0'), std::string::npos) << bytes;
    }
  }
}

TEST(DocToTxt, DocumentHeldByAnotherProcessIsRefused) {
  tolmeris::test::TempDir dir;
  const std::string path = dir.path() + "\\tenuto.rtf";
  tolmeris::test::writeFile(path, "{\\rtf1 tenuto}");
  {
    // The hold ends with this block. The conversion after it then succeeds on the same file, which
    // shows that the hold caused the refusal and not the document.
    tolmeris::test::HeldFile held(path, tolmeris::test::HeldFile::Hold::exclusive, 30000);
    EXPECT_FALSE(convert(path).ok);
  }
  EXPECT_EQ(withoutFinalBreak(convert(path).text), "tenuto");
}

TEST(DocToTxt, DocumentBeyondTheStoresLargestOffsetIsRefused) {
  tolmeris::test::TempDir dir;
  const std::string path = dir.path() + "\\enorme.txt";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  // 0x80000000 is 2,147,483,648, one more than the largest signed 32-bit value, 2,147,483,647.
  end.QuadPart = 0x80000000LL;
  // A sparse file: nothing is written but its end.
  ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));
  // The handle was opened without sharing, so it must be closed before the conversion; otherwise
  // the refusal could come from the open handle instead of the size.
  CloseHandle(file);
  EXPECT_FALSE(convert(path).ok);
  DeleteFileA(path.c_str());
}

TEST(DocToTxt, ClipboardHeldByAnotherProgramGivesNoText) {
  tolmeris::test::TempDir dir;
  const std::string path = dir.path() + "\\nota.txt";
  tolmeris::test::writeFile(path, "testo");
  // Both events are manual-reset and start unset: `opened` tells the test that the holder has
  // tried the clipboard, and `done` tells the holder to let go.
  HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    // A window belongs to the thread that makes it, so the holder creates, uses and destroys it on
    // its own thread.
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const BOOL open = OpenClipboard(owner);
    // Set even when the clipboard could not be opened, so that the test does not sit out the wait;
    // `open` remembers whether there is something to close.
    SetEvent(opened);
    WaitForSingleObject(done, 60000);
    if (open) CloseClipboard();
    DestroyWindow(owner);
  });
  WaitForSingleObject(opened, 60000);
  EXPECT_FALSE(convert(path).ok);
  // Must come before the join, or the join would last until the holder's 60-second wait runs out.
  SetEvent(done);
  holder.join();
  CloseHandle(opened);
  CloseHandle(done);
  // With the clipboard free again the same document converts, so nothing of the failed attempt
  // stands in the way.
  EXPECT_EQ(convert(path).text, "testo");
}

// The word processor taken out of the registry for as long as it lives, and
// put back by its own registration.
class WordProcessorUnregistered {
 public:
  // The module stays loaded for the object's whole life, because the destructor needs its
  // registration export. If loading fails the registry is left alone and `ready` says so.
  WordProcessorUnregistered() : module_(LoadLibraryA("wordbasic.dll")) {
    if (module_) registration("DllUnregisterServer");
  }
  // Runs also when an ASSERT leaves the test early, so later tests find the word processor
  // registered again.
  ~WordProcessorUnregistered() {
    if (!module_) return;
    EXPECT_EQ(registration("DllRegisterServer"), S_OK);
    FreeLibrary(module_);
  }
  bool ready() const { return module_ != nullptr; }

 private:
  HRESULT registration(const char* name) {
    // The pointer goes through void* because GetProcAddress returns a generic function type. A
    // module without the export gives E_FAIL.
    auto call = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    return call ? call() : E_FAIL;
  }
  HMODULE module_;
};

TEST(DocToTxt, WordProcessorNotRegisteredGivesNoText) {
  tolmeris::test::TempDir dir;
  const std::string path = dir.path() + "\\nota.txt";
  tolmeris::test::writeFile(path, "testo");
  {
    WordProcessorUnregistered missing;
    ASSERT_TRUE(missing.ready());
    EXPECT_FALSE(convert(path).ok);
  }
  // Also checks that the destructor's registration was enough to make conversion work again.
  EXPECT_EQ(convert(path).text, "testo");
}

TEST(DocToTxt, HostTemplateKeepsItsSizeAndStyle) {
  // Finds the module without adding a reference, so there is nothing to free. It is already loaded
  // because the test calls its exports.
  HMODULE tressin = GetModuleHandleA("tressin.dll");
  ASSERT_NE(tressin, nullptr);
  HRSRC found = FindResourceA(tressin, MAKEINTRESOURCEA(IDD_CONVERT_HOST), MAKEINTRESOURCEA(5));
  ASSERT_NE(found, nullptr);
  const auto* dialog = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(tressin, found)));
  ASSERT_NE(dialog, nullptr);
  // The comparison is exact, so one style bit more or less fails the test.
  EXPECT_EQ(dialog->style, static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | WS_POPUP));
  EXPECT_EQ(dialog->style & WS_VISIBLE, 0u);
  EXPECT_EQ(dialog->cx, 32);
  EXPECT_EQ(dialog->cy, 30);
}

TEST(DocToTxt, ExportsStandAtTheirOrdinals) {
  HMODULE tressin = GetModuleHandleA("tressin.dll");
  ASSERT_NE(tressin, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(tressin, MAKEINTRESOURCEA(2))),
            reinterpret_cast<void*>(GetProcAddress(tressin, "DocToTxt")));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(tressin, MAKEINTRESOURCEA(3))),
            reinterpret_cast<void*>(GetProcAddress(tressin, "ContieneOCX")));
  // Two failed lookups would compare equal as null, so the name itself must also resolve.
  EXPECT_NE(GetProcAddress(tressin, "DocToTxt"), nullptr);
}

TEST(ContieneOCX, TwiceInOneProcess) {
  // The parameter is a non-const LPSTR, so the argument is a writable array and not a literal.
  char command[] = "";
  EXPECT_EQ(ContieneOCX(GetModuleHandleA(nullptr), nullptr, command, SW_SHOWNORMAL), 1);
  EXPECT_EQ(ContieneOCX(GetModuleHandleA(nullptr), nullptr, command, SW_SHOWNORMAL), 1);
  // The conversion still runs with the caller's OLE in place.
  tolmeris::test::TempDir dir;
  const std::string path = dir.path() + "\\nota.txt";
  tolmeris::test::writeFile(path, "dopo");
  EXPECT_EQ(convert(path).text, "dopo");
}

}  // namespace
