/*
 * Builds dialog, menu, accelerator and string templates as bytes, and wraps them in a minimal
 * 64-bit module image, so that the resource readers can be tested without a built DLL. The helpers
 * append or overwrite little-endian fields in a std::string. The template functions each return
 * one resource's data; moduleImage takes such data as entries, lays out the resource tree, then
 * fills in the offsets that were unknown while the tree was growing, and puts the headers in
 * front.
 */
#include "resource_fixtures.h"

#include <map>

namespace tolmeris::resources::test {

namespace {

void word(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void dword(std::string& s, uint32_t v) {
  word(s, v & 0xFFFF);
  word(s, v >> 16);
}
// Widens byte by byte, which is right for ASCII alone. The cast keeps a char above 0x7F from being
// sign-extended.
void text16(std::string& s, const std::string& ascii) {
  for (char c : ascii) word(s, static_cast<uint8_t>(c));
  word(s, 0);
}
// An empty value is a single zero word; "#129" becomes 0xFFFF followed by 129.
void nameOrOrdinal(std::string& s, const std::string& v) {
  if (v.empty()) {
    word(s, 0);
  } else if (v[0] == '#') {
    word(s, 0xFFFF);
    word(s, static_cast<uint32_t>(std::stoul(v.substr(1))));
  } else {
    text16(s, v);
  }
}
// Pads relative to the start of the string, so the structure being aligned has to start there as
// well.
void alignFour(std::string& s) {
  while (s.size() % 4) s += '\0';
}
// Overwrites in place: the four bytes must already exist.
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::string dialogEx(uint32_t style, const std::string& caption, const std::vector<FixtureControl>& controls,
                     int charset) {
  std::string s;
  // Version 1 and the 0xFFFF after it mark the extended form of the template.
  word(s, 1);
  word(s, 0xFFFF);
  dword(s, 0);             // help id
  dword(s, 0);             // extended style
  // Always set, because the font fields written below are present only with this style.
  dword(s, style | 0x40);  // DS_SETFONT
  word(s, static_cast<uint32_t>(controls.size()));
  for (int i = 0; i < 4; ++i) word(s, 10);
  word(s, 0);  // menu
  word(s, 0);  // class
  text16(s, caption);
  word(s, 8);    // points
  word(s, 400);  // weight
  s += '\0';     // italic
  s += static_cast<char>(charset);
  text16(s, "MS Shell Dlg");
  for (const FixtureControl& c : controls) {
    alignFour(s);
    dword(s, 0);
    dword(s, 0);
    dword(s, c.style);
    for (int i = 0; i < 4; ++i) word(s, 5);
    dword(s, c.id);
    nameOrOrdinal(s, c.className);
    nameOrOrdinal(s, c.text);
    word(s, 0);
  }
  return s;
}

std::string menu(const std::vector<FixtureMenuItem>& items) {
  std::string s;
  word(s, 0);
  word(s, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    uint16_t flags = items[i].flags;
    // Last of its level: no later item at the same depth before a shallower one.
    bool last = true;
    for (size_t j = i + 1; j < items.size() && items[j].depth >= items[i].depth; ++j) {
      if (items[j].depth == items[i].depth) {
        last = false;
        break;
      }
    }
    // "New" at depth 2 is followed by "&Exit" at depth 1: the search stops at once, and its flags
    // 1 become 0x81.
    if (last) flags |= 0x80;
    word(s, flags);
    // A popup stores no id; its text follows the flags directly.
    if (!(flags & 0x10)) word(s, items[i].id);
    text16(s, items[i].text);
  }
  return s;
}

std::string accelerators(const std::vector<AcceleratorShape>& table) {
  std::string s;
  for (size_t i = 0; i < table.size(); ++i) {
    // 0x80 marks the last row, the only sign of where the table ends.
    word(s, table[i].flags | (i + 1 == table.size() ? 0x80 : 0));
    word(s, table[i].key);
    word(s, table[i].command);
    word(s, 0);
  }
  return s;
}

std::string stringBlock(const std::vector<std::string>& sixteen) {
  std::string s;
  // A block holds exactly 16 counted texts without terminators. Missing ones get length 0, and any
  // beyond 16 are ignored.
  for (size_t i = 0; i < 16; ++i) {
    const std::string t = i < sixteen.size() ? sixteen[i] : "";
    word(s, static_cast<uint32_t>(t.size()));
    for (char c : t) word(s, static_cast<uint8_t>(c));
  }
  return s;
}

std::string moduleImage(const std::vector<ResourceEntry>& entries) {
  // The resource tree: type -> name -> language -> data.
  std::map<std::string, std::map<std::string, std::vector<const ResourceEntry*>>> tree;
  for (const ResourceEntry& e : entries) tree[e.type][e.name].push_back(&e);
  std::string rsrc;
  // Offsets, not pointers, because rsrc moves as it grows.
  std::vector<std::pair<size_t, std::string>> namePatches;  // where a name offset goes, the name
  std::vector<std::pair<size_t, const ResourceEntry*>> dataPatches;
  auto directory = [&](size_t count) {
    const size_t at = rsrc.size();
    // A 16-byte header and 8 bytes per entry: five types take 56 bytes.
    rsrc.append(16 + 8 * count, '\0');
    put16(rsrc, at + 14, static_cast<uint32_t>(count));  // all as id entries; names patched below
    return at;
  };
  auto setName = [&](size_t entry, const std::string& key) {
    if (key[0] == '#')
      put32(rsrc, entry, static_cast<uint32_t>(std::stoul(key.substr(1))));
    else
      namePatches.emplace_back(entry, key);
  };
  const size_t root = directory(tree.size());
  size_t t = 0;
  for (const auto& [type, names] : tree) {
    const size_t typeEntry = root + 16 + 8 * t++;
    setName(typeEntry, type);
    const size_t typeDir = directory(names.size());
    // The high bit says that the offset leads to another directory; the language entry below
    // leaves it clear, as it leads to data.
    put32(rsrc, typeEntry + 4, 0x80000000u | static_cast<uint32_t>(typeDir));
    size_t n = 0;
    for (const auto& [name, languages] : names) {
      const size_t nameEntry = typeDir + 16 + 8 * n++;
      setName(nameEntry, name);
      const size_t nameDir = directory(languages.size());
      put32(rsrc, nameEntry + 4, 0x80000000u | static_cast<uint32_t>(nameDir));
      for (size_t l = 0; l < languages.size(); ++l) {
        const size_t langEntry = nameDir + 16 + 8 * l;
        put32(rsrc, langEntry, languages[l]->language);
        const size_t dataEntry = rsrc.size();
        rsrc.append(16, '\0');
        put32(rsrc, langEntry + 4, static_cast<uint32_t>(dataEntry));
        dataPatches.emplace_back(dataEntry, languages[l]);
      }
    }
  }
  for (const auto& [entry, name] : namePatches) {
    alignFour(rsrc);
    put32(rsrc, entry, 0x80000000u | static_cast<uint32_t>(rsrc.size()));
    word(rsrc, static_cast<uint32_t>(name.size()));
    for (char c : name) word(rsrc, static_cast<uint8_t>(c));
  }
  constexpr uint32_t kSectionAddress = 0x1000;
  for (const auto& [entry, e] : dataPatches) {
    alignFour(rsrc);
    // Unlike the tree's other offsets, this one is an address in the loaded module, so the section
    // address is added.
    put32(rsrc, entry, kSectionAddress + static_cast<uint32_t>(rsrc.size()));
    put32(rsrc, entry + 4, static_cast<uint32_t>(e->data.size()));
    rsrc += e->data;
  }
  alignFour(rsrc);

  std::string image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  put32(image, 0x3C, 0x40);
  // The explicit length keeps the two zero bytes, at which the string would otherwise end.
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  const size_t coff = 0x44;
  put16(image, coff, 0x8664);
  put16(image, coff + 2, 1);     // one section
  put16(image, coff + 16, 240);  // optional header size
  const size_t optional = coff + 20;
  put16(image, optional, 0x20B);
  // 16 directories of 8 bytes after the first 112 make up the 240 given as the header's size.
  // Resources are directory 2, hence 112 + 16 below.
  put32(image, optional + 108, 16);
  put32(image, optional + 112 + 16, kSectionAddress);
  put32(image, optional + 112 + 20, static_cast<uint32_t>(rsrc.size()));
  const size_t section = optional + 240;
  image.replace(section, 5, ".rsrc");
  put32(image, section + 8, static_cast<uint32_t>(rsrc.size()));
  put32(image, section + 12, kSectionAddress);
  put32(image, section + 16, static_cast<uint32_t>(rsrc.size()));
  // Must equal the size of the header block above, since the section is appended right behind it.
  put32(image, section + 20, 0x200);
  return image + rsrc;
}

}  // namespace tolmeris::resources::test
