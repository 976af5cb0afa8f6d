// The file and drive browser beside the entry form: its mask (a folder and a
// file pattern such as "c:\*.bmp"), how the mask moves as the user opens a
// folder, the parent, a drive or picks a file type, and which entries of a
// folder the list shows as folders or as files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmeris::entry {

inline constexpr char kFirstBrowserMask[] = "c:\\*.bmp";
// The mask's block holds this many bytes with its NUL.
inline constexpr size_t kBrowserMaskBytes = 512;

// The pattern of the folder pass: the mask with its last three characters
// replaced by "*" ("c:\*.bmp" gives "c:\*.*").
std::string mascheraCartelle(std::string_view mask);

enum class BrowserEntry { hidden, folder, file };
// How an entry of a folder is listed, by its attributes: a folder (its
// read-only and archive bits aside) among the folders, "." never, hidden and
// system folders nowhere; anything else that is not a folder among the files.
BrowserEntry classificaVoce(uint32_t attributes, std::string_view name);

// The mask after opening folder `name` of the list (".." the parent); ""
// when the new mask would not fit its block.
std::string apriCartella(std::string_view mask, std::string_view name);
// The mask on drive `letter`'s root, keeping the extension.
std::string apriUnita(std::string_view mask, char letter);
// The mask with the extension of file type `typeText` ("File JPEG (*.JPG)"
// gives ".JPG", "All (*.*)" gives ".*"); the mask unchanged when the text
// names none.
std::string cambiaTipo(std::string_view mask, std::string_view typeText);
// The full path of file `name` listed under `mask`.
std::string percorsoVoce(std::string_view mask, std::string_view name);
// The drive item's text: "-C-" for the root "C:\".
std::string voceUnita(char letter);

}  // namespace tolmeris::entry
