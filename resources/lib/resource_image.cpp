#include "resource_image.h"

#include <algorithm>

#include "tolmeris/byte_order.h"

namespace tolmeris::resources {

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr int kMaxMenuDepth = 16;

uint32_t u32(ByteReader& r, size_t offset) {
  return static_cast<uint32_t>(r.longAt(offset));
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// `count` UTF-16 units at `offset` as UTF-8 (unpaired surrogates become U+FFFD).
std::string utf16(ByteReader& r, size_t offset, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && r.ok(); ++i) {
    uint32_t unit = r.wordAt(offset + 2 * i);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
      const uint32_t low = r.wordAt(offset + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
    appendUtf8(out, unit);
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A NUL-terminated UTF-16 text at *offset; moves *offset past the NUL.
std::string zeroText(ByteReader& r, size_t* offset) {
  size_t n = 0;
  while (r.has(*offset + 2 * n, 2) && r.wordAt(*offset + 2 * n) != 0) ++n;
  std::string text = utf16(r, *offset, n);
  r.wordAt(*offset + 2 * n);  // fails the reader when the NUL is missing
  *offset += 2 * (n + 1);
  return text;
}

// A name-or-ordinal field of a dialog template.
std::string nameOrOrdinal(ByteReader& r, size_t* offset) {
  const uint16_t first = r.wordAt(*offset);
  if (first == 0) {
    *offset += 2;
    return {};
  }
  if (first == 0xFFFF) {
    const uint16_t ordinal = r.wordAt(*offset + 2);
    *offset += 4;
    return resourceKey(ordinal);
  }
  return zeroText(r, offset);
}

std::string predefinedClass(const std::string& cls) {
  static const std::map<std::string, std::string> kNames = {{"#128", "BUTTON"},    {"#129", "EDIT"},
                                                            {"#130", "STATIC"},    {"#131", "LISTBOX"},
                                                            {"#132", "SCROLLBAR"}, {"#133", "COMBOBOX"}};
  auto it = kNames.find(cls);
  return it != kNames.end() ? it->second : upper(cls);
}

size_t alignFour(size_t offset) {
  return (offset + 3) & ~size_t(3);
}

bool setError(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

struct ImageReader {
  explicit ImageReader(std::string_view image) : r(image.data(), image.size()) {}
  ByteReader r;
  struct Section {
    uint32_t address, rawSize, rawOffset;
  };
  std::vector<Section> sections;
  uint32_t resourceRva = 0;
  size_t resourceBase = 0;  // file offset of the resource directory
  size_t resourceSize = 0;  // bytes of it that the file holds
  std::vector<ResourceEntry> entries;
  std::string error;

  std::optional<size_t> fileOffset(uint32_t rva, uint32_t size) const {
    for (const Section& s : sections) {
      if (rva >= s.address && rva - s.address < s.rawSize && size <= s.rawSize - (rva - s.address)) {
        return size_t(s.rawOffset) + (rva - s.address);
      }
    }
    return std::nullopt;
  }

  bool headers() {
    if (r.wordAt(0) != 0x5A4D) return setError(&error, "not a module (no MZ header)");
    const size_t pe = u32(r, 0x3C);
    if (u32(r, pe) != 0x00004550 || !r.ok()) return setError(&error, "not a PE module");
    const size_t coff = pe + 4;
    const uint16_t sectionCount = r.wordAt(coff + 2);
    const uint16_t optionalSize = r.wordAt(coff + 16);
    const size_t optional = coff + 20;
    const uint16_t magic = r.wordAt(optional);
    size_t directories, countAt;
    if (magic == 0x10B) {
      countAt = optional + 92;
      directories = optional + 96;
    } else if (magic == 0x20B) {
      countAt = optional + 108;
      directories = optional + 112;
    } else {
      return setError(&error, "unknown optional header");
    }
    const uint32_t directoryCount = u32(r, countAt);
    const size_t table = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
      const size_t s = table + 40 * size_t(i);
      sections.push_back({u32(r, s + 12), u32(r, s + 16), u32(r, s + 20)});
    }
    if (!r.ok()) return setError(&error, "headers past the end of the file");
    if (directoryCount <= 2 || directories + 24 > table) return true;  // no resource directory
    resourceRva = u32(r, directories + 16);
    const uint32_t size = u32(r, directories + 20);
    if (resourceRva == 0 || size == 0) return true;
    // The directory's size may run past the raw data of its section only by padding.
    for (const Section& s : sections) {
      if (resourceRva >= s.address && resourceRva - s.address < s.rawSize) {
        resourceBase = size_t(s.rawOffset) + (resourceRva - s.address);
        resourceSize = std::min<size_t>(size, s.rawSize - (resourceRva - s.address));
      }
    }
    if (resourceSize == 0 || !r.has(resourceBase, resourceSize)) {
      return setError(&error, "resource directory outside the file");
    }
    return true;
  }

  std::optional<std::string> entryName(uint32_t field) {
    if (!(field & kHighBit)) return resourceKey(field);
    const size_t at = field & ~kHighBit;
    if (at + 2 > resourceSize) return std::nullopt;
    const size_t length = r.wordAt(resourceBase + at);
    if (at + 2 + 2 * length > resourceSize) return std::nullopt;
    return upper(utf16(r, resourceBase + at + 2, length));
  }

  // Walks one directory of the three levels (type, name, language).
  bool walk(size_t at, int level, std::string type, std::string name) {
    if (at + 16 > resourceSize) return setError(&error, "resource directory entry outside the tree");
    const size_t base = resourceBase + at;
    const size_t count = size_t(r.wordAt(base + 12)) + r.wordAt(base + 14);
    if (16 + 8 * count > resourceSize - at) return setError(&error, "resource directory larger than the tree");
    for (size_t i = 0; i < count; ++i) {
      const uint32_t nameField = u32(r, base + 16 + 8 * i);
      const uint32_t target = u32(r, base + 20 + 8 * i);
      auto key = entryName(nameField);
      if (!key) return setError(&error, "resource name outside the tree");
      const bool isDirectory = target & kHighBit;
      if (level < 2) {
        if (!isDirectory) return setError(&error, "resource tree too shallow");
        if (!walk(target & ~kHighBit, level + 1, level == 0 ? *key : type, level == 1 ? *key : name)) return false;
        continue;
      }
      if (isDirectory) return setError(&error, "resource tree too deep");
      if (target + 16 > resourceSize) return setError(&error, "resource data entry outside the tree");
      const uint32_t dataRva = u32(r, resourceBase + target);
      const uint32_t dataSize = u32(r, resourceBase + target + 4);
      auto offset = fileOffset(dataRva, dataSize);
      if (!offset) return setError(&error, "resource data outside the file");
      auto bytes = r.bytesAt(*offset, dataSize);
      ResourceEntry e;
      e.type = type;
      e.name = name;
      e.language = static_cast<uint16_t>(nameField & 0xFFFF);
      e.data.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      entries.push_back(std::move(e));
    }
    return true;
  }
};

}  // namespace

std::string resourceKey(uint32_t id) {
  std::string key(1, '#');
  key += std::to_string(id);
  return key;
}

std::optional<std::vector<ResourceEntry>> readResources(std::string_view image, std::string* error) {
  ImageReader reader(image);
  if (!reader.headers() || (reader.resourceSize && !reader.walk(0, 0, {}, {}))) {
    if (error) *error = reader.error;
    return std::nullopt;
  }
  return std::move(reader.entries);
}

std::optional<DialogShape> readDialog(std::string_view data, std::string* error) {
  ByteReader r(data.data(), data.size());
  DialogShape d;
  const bool extended = r.wordAt(0) == 1 && r.wordAt(2) == 0xFFFF;
  size_t at;
  uint16_t count;
  if (extended) {
    d.exStyle = u32(r, 8);
    d.style = u32(r, 12);
    count = r.wordAt(16);
    at = 26;
  } else {
    d.style = u32(r, 0);
    d.exStyle = u32(r, 4);
    count = r.wordAt(8);
    at = 18;
  }
  nameOrOrdinal(r, &at);  // menu
  nameOrOrdinal(r, &at);  // class
  d.caption = zeroText(r, &at);
  if (d.style & 0x40) {  // DS_SETFONT (and DS_SHELLFONT)
    at += 2;             // point size
    if (extended) {
      at += 3;  // weight, italic
      d.charset = r.byteAt(at);
      at += 1;
    }
    d.fontFace = zeroText(r, &at);
  }
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    at = alignFour(at);
    ControlShape c;
    if (extended) {
      c.exStyle = u32(r, at + 4);
      c.style = u32(r, at + 8);
      c.id = u32(r, at + 20);
      at += 24;
    } else {
      c.style = u32(r, at);
      c.exStyle = u32(r, at + 4);
      c.id = r.wordAt(at + 16);
      at += 18;
    }
    c.className = predefinedClass(nameOrOrdinal(r, &at));
    c.text = nameOrOrdinal(r, &at);
    const uint16_t extra = r.wordAt(at);
    at += 2 + extra;
    d.controls.push_back(std::move(c));
  }
  if (!r.ok() || at > data.size()) {
    setError(error, "dialog template cut short");
    return std::nullopt;
  }
  return d;
}

namespace {

bool readMenuLevel(ByteReader& r, size_t* at, int depth, std::vector<MenuItemShape>* items, std::string* error) {
  if (depth > kMaxMenuDepth) return setError(error, "menu nested too deeply");
  while (r.ok()) {
    MenuItemShape item;
    item.depth = depth;
    item.flags = r.wordAt(*at);
    *at += 2;
    if (!(item.flags & 0x10)) {
      item.id = r.wordAt(*at);
      *at += 2;
    }
    item.text = zeroText(r, at);
    if (!r.ok()) break;
    const uint16_t flags = item.flags;
    items->push_back(std::move(item));
    if ((flags & 0x10) && !readMenuLevel(r, at, depth + 1, items, error)) return false;
    if (flags & 0x80) return true;
  }
  return setError(error, "menu template cut short");
}

}  // namespace

std::optional<std::vector<MenuItemShape>> readMenu(std::string_view data, std::string* error) {
  ByteReader r(data.data(), data.size());
  if (r.wordAt(0) != 0) {
    setError(error, "not a standard menu template");
    return std::nullopt;
  }
  size_t at = 4 + size_t(r.wordAt(2));
  std::vector<MenuItemShape> items;
  if (!readMenuLevel(r, &at, 0, &items, error)) return std::nullopt;
  return items;
}

std::optional<std::vector<AcceleratorShape>> readAccelerators(std::string_view data, std::string* error) {
  ByteReader r(data.data(), data.size());
  std::vector<AcceleratorShape> table;
  for (size_t at = 0; r.has(at, 8); at += 8) {
    AcceleratorShape a{r.wordAt(at), r.wordAt(at + 2), r.wordAt(at + 4)};
    table.push_back({static_cast<uint16_t>(a.flags & 0x7F), a.key, a.command});
    if (a.flags & 0x80) return table;
  }
  setError(error, "accelerator table without its last entry");
  return std::nullopt;
}

std::optional<std::map<uint32_t, std::string>> readStringBlock(uint32_t blockId, std::string_view data,
                                                               std::string* error) {
  ByteReader r(data.data(), data.size());
  std::map<uint32_t, std::string> strings;
  if (blockId == 0) {
    setError(error, "string block 0");
    return std::nullopt;
  }
  size_t at = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint16_t length = r.wordAt(at);
    if (!r.ok() || !r.has(at + 2, 2 * size_t(length))) {
      setError(error, "string block cut short");
      return std::nullopt;
    }
    if (length) strings[(blockId - 1) * 16 + i] = utf16(r, at + 2, length);
    at += 2 + 2 * size_t(length);
  }
  return strings;
}

SetShape describeSet(const std::vector<ResourceEntry>& entries) {
  SetShape set;
  std::set<std::string> seen;
  for (const ResourceEntry& e : entries) {
    set.languages.insert(e.language);
    const std::string where = e.type + "/" + e.name;
    if (!seen.insert(where).second) set.problems.push_back(where + " is held in more than one language");
    std::string error;
    if (e.type == kDialogType) {
      if (auto d = readDialog(e.data, &error)) set.dialogs[e.name] = std::move(*d);
    } else if (e.type == kMenuType) {
      if (auto m = readMenu(e.data, &error)) set.menus[e.name] = std::move(*m);
    } else if (e.type == kAcceleratorType) {
      if (auto a = readAccelerators(e.data, &error)) set.accelerators[e.name] = std::move(*a);
    } else if (e.type == kStringType) {
      const bool numbered = e.name.size() > 1 && e.name.size() < 8 && e.name[0] == '#' &&
                            e.name.find_first_not_of("0123456789", 1) == std::string::npos;
      if (!numbered) {
        error = "string block with a name";
      } else if (auto s = readStringBlock(static_cast<uint32_t>(std::stoul(e.name.substr(1))), e.data, &error)) {
        set.strings.insert(s->begin(), s->end());
      }
    } else {
      set.others.insert(where);
    }
    if (!error.empty()) set.problems.push_back(where + ": " + error);
  }
  return set;
}

}  // namespace tolmeris::resources
