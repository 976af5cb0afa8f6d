/*
 * Two tables pin the file browser's rules on plain values, with the tests making no window. The
 * first covers how a mask such as "c:\dati\foto\*.jpg" turns into another mask or a file's path
 * when a folder, drive, type or file is picked. The second covers how an entry is listed, judged
 * from its attributes together with its name.
 */
#include "file_browser.h"

#include <gtest/gtest.h>

#include <string>

namespace tolmeris::entry {
namespace {

TEST(FileBrowser, MaskMoves) {
  struct Case {
    const char* what;
    // Held as std::string so that EXPECT_EQ against the const char* below compares text, not
    // addresses.
    std::string got;
    const char* want;
  };
  const std::string deep = "c:\\dati\\foto\\*.jpg";
  // Entering or leaving a folder keeps the pattern after the last backslash, cut to three
  // characters of extension. A type is taken from the pattern in the text's brackets; a text
  // without one leaves the mask as it was.
  const Case cases[] = {
      {"folder pass", mascheraCartelle(kFirstBrowserMask), "c:\\*.*"},
      {"folder pass of all files", mascheraCartelle("d:\\a\\*.*"), "d:\\a\\*"},
      {"into a folder", apriCartella(kFirstBrowserMask, "Foto 2024"), "c:\\Foto 2024\\*.bmp"},
      {"up one folder", apriCartella(deep, ".."), "c:\\dati\\*.jpg"},
      {"up from a first-level folder", apriCartella("c:\\dati\\*.tif", ".."), "c:\\*.tif"},
      {"up at the root stays", apriCartella(kFirstBrowserMask, ".."), "c:\\*.bmp"},
      {"the extension keeps three characters", apriCartella("c:\\a\\*.jpeg", "b"), "c:\\a\\b\\*.jpe"},
      {"all files stay all files", apriCartella("c:\\a\\*.*", "b"), "c:\\a\\b\\*.*"},
      {"a drive", apriUnita(deep, 'E'), "E:\\*.jpg"},
      {"a type", cambiaTipo(deep, "File JPEG (*.JPG)"), "c:\\dati\\foto\\*.JPG"},
      {"all types", cambiaTipo(deep, "All (*.*)"), "c:\\dati\\foto\\*.*"},
      {"a text naming no type", cambiaTipo(deep, "File JPEG"), "c:\\dati\\foto\\*.jpg"},
      {"a folder with a dot in its name", cambiaTipo("c:\\v1.2\\*.bmp", "File GIF (*.GIF)"), "c:\\v1.2\\*.GIF"},
      {"a file's path", percorsoVoce(deep, "scan 7.jpg"), "c:\\dati\\foto\\scan 7.jpg"},
      {"a drive item", voceUnita('C'), "-C-"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // A mask that would pass its block is refused, not cut.
  // The new mask: "c:", a backslash, the folder, a backslash, "*.bmp" (9 characters besides the folder), a NUL.
  const std::string folder(kBrowserMaskBytes - 9, 'x');
  EXPECT_EQ(apriCartella(kFirstBrowserMask, folder), "");
  // One character less just fits: kBrowserMaskBytes - 10 plus the other 9 makes kBrowserMaskBytes
  // - 1, and the NUL takes the last byte.
  EXPECT_EQ(apriCartella(kFirstBrowserMask, folder.substr(0, kBrowserMaskBytes - 10)).size(), kBrowserMaskBytes - 1);
}

// With bit 0x10 set, 0x01 and 0x20 still list a folder, while 0x02, 0x04 or 0x400 hides it.
// Without 0x10, bit 0x02 hides nothing, so 0x22 is a file. The name counts too: ".." is listed but
// "." is not.
TEST(FileBrowser, EntriesListed) {
  struct Case {
    uint32_t attributes;
    const char* name;
    BrowserEntry listed;
  };
  const Case cases[] = {
      {0x10, "Foto", BrowserEntry::folder},
      {0x10, "..", BrowserEntry::folder},
      {0x10, ".", BrowserEntry::hidden},
      {0x11, "sola lettura", BrowserEntry::folder},
      {0x30, "archivio", BrowserEntry::folder},
      {0x31, "entrambi", BrowserEntry::folder},
      {0x12, "nascosta", BrowserEntry::hidden},
      {0x14, "di sistema", BrowserEntry::hidden},
      {0x410, "collegamento", BrowserEntry::hidden},
      {0x20, "scan.bmp", BrowserEntry::file},
      {0x80, "scan.bmp", BrowserEntry::file},
      {0x01, "scan.bmp", BrowserEntry::file},
      {0x22, "nascosto.bmp", BrowserEntry::file},
  };
  for (const Case& c : cases) EXPECT_EQ(classificaVoce(c.attributes, c.name), c.listed) << c.name;
}

}  // namespace
}  // namespace tolmeris::entry
