/*
 * Builds new browser masks from an old one by plain text work, without looking at the disk. A mask
 * is split at its last backslash into folder and pattern, and at its last dot for the extension,
 * which the folder and drive moves carry over. The caller supplies the attributes and names it
 * found.
 */
#include "file_browser.h"

namespace tolmeris::entry {

namespace {

constexpr uint32_t kReadOnly = 0x1;
constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kSystem = 0x4;
constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kArchive = 0x20;

// Up to three characters after the mask's last ".".
std::string_view extensionOf(std::string_view mask) {
  const size_t dot = mask.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return mask.substr(dot + 1, 3);
}

// The limit leaves room for the NUL: 511 characters pass, 512 give an empty mask.
std::string fitting(std::string mask) { return mask.size() < kBrowserMaskBytes ? mask : std::string(); }

}  // namespace

std::string mascheraCartelle(std::string_view mask) {
  std::string pattern(mask.substr(0, mask.size() >= 3 ? mask.size() - 3 : 0));
  return pattern + "*";
}

BrowserEntry classificaVoce(uint32_t attributes, std::string_view name) {
  // Files return before the hidden and system test, so those bits do not hide them.
  if (!(attributes & kDirectory)) return BrowserEntry::file;
  if (name == "." || (attributes & (kHidden | kSystem))) return BrowserEntry::hidden;
  // Folders that carry the read-only or archive bit are folders all the same.
  return (attributes & ~(kDirectory | kReadOnly | kArchive)) == 0 ? BrowserEntry::folder : BrowserEntry::hidden;
}

std::string apriCartella(std::string_view mask, std::string_view name) {
  const std::string tail = "*." + std::string(extensionOf(mask));
  const size_t last = mask.find_last_of('\\');
  if (last == std::string_view::npos) return {};
  if (name == "..") {
    // In "c:\a\*.bmp" the backslashes stand at 4 and 2, so ".." gives "c:\*.bmp". The test for 0
    // keeps last - 1 from wrapping.
    const size_t parent = last == 0 ? std::string_view::npos : mask.find_last_of('\\', last - 1);
    // At a root the mask stays where it is.
    if (parent == std::string_view::npos) return fitting(std::string(mask.substr(0, last + 1)) + tail);
    return fitting(std::string(mask.substr(0, parent + 1)) + tail);
  }
  return fitting(std::string(mask.substr(0, last + 1)) + std::string(name) + "\\" + tail);
}

std::string apriUnita(std::string_view mask, char letter) {
  return std::string(1, letter) + ":\\*." + std::string(extensionOf(mask));
}

std::string cambiaTipo(std::string_view mask, std::string_view typeText) {
  const size_t open = typeText.find("(*");
  const size_t close = open == std::string_view::npos ? open : typeText.find(')', open);
  const size_t dot = mask.find_last_of('.');
  if (close == std::string_view::npos || dot == std::string_view::npos) return std::string(mask);
  // The part after "(*" brings its own dot, so the mask is cut before its dot: "c:\*.bmp" with
  // "(*.JPG)" gives "c:\*.JPG".
  return std::string(mask.substr(0, dot)) + std::string(typeText.substr(open + 2, close - open - 2));
}

std::string percorsoVoce(std::string_view mask, std::string_view name) {
  const size_t last = mask.find_last_of('\\');
  return std::string(last == std::string_view::npos ? std::string_view() : mask.substr(0, last + 1)) +
         std::string(name);
}

std::string voceUnita(char letter) { return std::string("-") + letter + "-"; }

}  // namespace tolmeris::entry
