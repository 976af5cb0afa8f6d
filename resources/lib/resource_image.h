// Reading the resources of a built module (a DLL or EXE, 32 or 64 bit) and
// the shape of its dialogs, menus, accelerator tables and strings: what the
// consistency check of the language sets compares.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::resources {

// Resource types and names as keys: "#5" for the number 5, otherwise the
// name in capitals (lookups of names ignore case).
std::string resourceKey(uint32_t id);

inline const std::string kDialogType = "#5";
inline const std::string kMenuType = "#4";
inline const std::string kStringType = "#6";
inline const std::string kAcceleratorType = "#9";
inline const std::string kBitmapType = "#2";
inline const std::string kCursorType = "#1";
inline const std::string kIconType = "#3";
inline const std::string kCursorGroupType = "#12";
inline const std::string kIconGroupType = "#14";

struct ResourceEntry {
  std::string type;
  std::string name;
  uint16_t language = 0;
  std::string data;
};

// Every resource of a module image; nullopt with `error` set when the image
// is not a module or its resource tree is damaged (every offset and size is
// checked against the image).
std::optional<std::vector<ResourceEntry>> readResources(std::string_view image, std::string* error);

struct ControlShape {
  uint32_t id = 0;
  std::string className;  // capitals; a predefined class by its name ("EDIT")
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string text;  // UTF-8
};

struct DialogShape {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string caption;  // UTF-8
  std::string fontFace;
  int charset = -1;  // -1: no font, or a template without a character set
  std::vector<ControlShape> controls;
};

struct MenuItemShape {
  int depth = 0;  // 0: the menu bar
  uint16_t flags = 0;
  uint16_t id = 0;   // 0 for a pop-up
  std::string text;  // UTF-8
};

struct AcceleratorShape {
  uint16_t flags = 0;
  uint16_t key = 0;
  uint16_t command = 0;
  bool operator==(const AcceleratorShape&) const = default;
};

std::optional<DialogShape> readDialog(std::string_view data, std::string* error);
std::optional<std::vector<MenuItemShape>> readMenu(std::string_view data, std::string* error);
std::optional<std::vector<AcceleratorShape>> readAccelerators(std::string_view data, std::string* error);
// The strings of one string block (resource name #n holds ids 16(n-1) to
// 16n-1); empty strings are absent. Texts in UTF-8.
std::optional<std::map<uint32_t, std::string>> readStringBlock(uint32_t blockId, std::string_view data,
                                                               std::string* error);

// What one language set holds, decoded.
struct SetShape {
  std::map<std::string, DialogShape> dialogs;
  std::map<std::string, std::vector<MenuItemShape>> menus;
  std::map<std::string, std::vector<AcceleratorShape>> accelerators;
  std::map<uint32_t, std::string> strings;
  std::set<std::string> others;  // "type/name" of every other resource
  std::set<uint16_t> languages;  // language tags seen
  std::vector<std::string> problems;
};

SetShape describeSet(const std::vector<ResourceEntry>& entries);

}  // namespace tolmeris::resources
