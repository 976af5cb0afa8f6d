/*
 * Checks the language sets of a program and returns what it finds as readable messages instead of
 * stopping at the first. parseManifest turns the manifest text into resource keys and per-set
 * string ids, and checkSets then works on that result. It first tests each set alone against the
 * manifest, then compares the shapes and string ids of the later sets with those of the first set,
 * which serves as the reference. The helpers append to one shared problem list, so messages come
 * out in the order of the checks.
 */
#include "set_consistency.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace tolmeris::resources {

namespace {

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

std::string describe(const ControlShape& c) {
  return "id " + std::to_string(c.id) + " class " + c.className + " style " + hex(c.style) + " exstyle " +
         hex(c.exStyle);
}

std::string describe(const MenuItemShape& m) {
  return "depth " + std::to_string(m.depth) + " flags " + hex(m.flags) + " id " + std::to_string(m.id);
}

std::string describe(const AcceleratorShape& a) {
  return "flags " + hex(a.flags) + " key " + std::to_string(a.key) + " command " + std::to_string(a.command);
}

// Differences of shape between two sets' versions of the same resources.
void compareShapes(const NamedSet& ref, const NamedSet& other, std::vector<std::string>* problems) {
  const std::string pair = other.name + " against " + ref.name + ": ";
  for (const auto& [name, d] : ref.shape.dialogs) {
    auto it = other.shape.dialogs.find(name);
    // A resource absent here is skipped because checkOneSet already reports it: as missing from
    // this set if the manifest names it, otherwise as not in the manifest for the reference.
    if (it == other.shape.dialogs.end()) continue;
    const DialogShape& o = it->second;
    if (d.style != o.style || d.exStyle != o.exStyle) {
      problems->push_back(pair + "dialog " + name + " has another style");
    }
    if (d.controls.size() != o.controls.size()) {
      problems->push_back(pair + "dialog " + name + " has " + std::to_string(o.controls.size()) + " controls, not " +
                          std::to_string(d.controls.size()));
      // Controls are paired by position, so with unequal counts one inserted control could make
      // every later pair look different.
      continue;
    }
    for (size_t i = 0; i < d.controls.size(); ++i) {
      const ControlShape& a = d.controls[i];
      const ControlShape& b = o.controls[i];
      if (a.id != b.id || a.className != b.className || a.style != b.style || a.exStyle != b.exStyle) {
        problems->push_back(pair + "dialog " + name + " control " + std::to_string(i + 1) + " is " + describe(b) +
                            ", not " + describe(a));
      }
    }
  }
  for (const auto& [name, m] : ref.shape.menus) {
    auto it = other.shape.menus.find(name);
    if (it == other.shape.menus.end()) continue;
    const auto& o = it->second;
    for (size_t i = 0; i < std::max(m.size(), o.size()); ++i) {
      // Items are compared up to the end of the shorter menu, then the count is reported once:
      // with 5 items against 4, items 1 to 4 are compared and i = 4 ends the loop.
      if (i >= m.size() || i >= o.size()) {
        problems->push_back(pair + "menu " + name + " has " + std::to_string(o.size()) + " items, not " +
                            std::to_string(m.size()));
        break;
      }
      if (m[i].depth != o[i].depth || m[i].flags != o[i].flags || m[i].id != o[i].id) {
        problems->push_back(pair + "menu " + name + " item " + std::to_string(i + 1) + " is " + describe(o[i]) +
                            ", not " + describe(m[i]));
      }
    }
  }
  for (const auto& [name, a] : ref.shape.accelerators) {
    auto it = other.shape.accelerators.find(name);
    if (it == other.shape.accelerators.end()) continue;
    if (a != it->second) {
      std::string text;
      for (const AcceleratorShape& e : it->second) text += " [" + describe(e) + "]";
      problems->push_back(pair + "accelerators " + name + " differ:" + text);
    }
  }
}

std::string typeWord(const std::string& type) {
  if (type == kDialogType) return "dialog";
  if (type == kMenuType) return "menu";
  if (type == kAcceleratorType) return "accelerators";
  if (type == kBitmapType) return "bitmap";
  if (type == kCursorGroupType) return "cursor";
  if (type == kIconGroupType) return "icon";
  return type;
}

std::string label(const std::string& key) {
  const size_t slash = key.find('/');
  return typeWord(key.substr(0, slash)) + " " + key.substr(slash + 1);
}

// Everything a set holds, as "type/name" (strings and the images that the
// cursor and icon groups point at are not named resources).
std::set<std::string> heldResources(const SetShape& s) {
  std::set<std::string> held;
  for (const auto& [n, d] : s.dialogs) held.insert(kDialogType + "/" + n);
  for (const auto& [n, m] : s.menus) held.insert(kMenuType + "/" + n);
  for (const auto& [n, a] : s.accelerators) held.insert(kAcceleratorType + "/" + n);
  for (const std::string& o : s.others) {
    const std::string type = o.substr(0, o.find('/'));
    if (type != kCursorType && type != kIconType) held.insert(o);
  }
  return held;
}

// Tests one set without looking at the others, so a fault present in every set is still found,
// which compareShapes alone would miss.
void checkOneSet(const Manifest& manifest, const NamedSet& set, std::vector<std::string>* problems) {
  const std::string who = set.name + ": ";
  for (const std::string& p : set.shape.problems) problems->push_back(who + p);
  for (const std::string& p : set.script.problems) problems->push_back(who + "script: " + p);
  const auto held = heldResources(set.shape);
  for (const std::string& r : manifest.resources) {
    if (!held.count(r)) problems->push_back(who + label(r) + " is missing");
  }
  for (const std::string& r : held) {
    if (!manifest.resources.count(r)) problems->push_back(who + label(r) + " is not in the manifest");
  }
  std::set<std::string> declared;
  for (const std::string& r : set.script.resources) {
    if (!declared.insert(r).second) problems->push_back(who + label(r) + " is declared twice");
  }
  std::set<uint32_t> rows;
  for (uint32_t id : set.script.stringIds) {
    if (!rows.insert(id).second) problems->push_back(who + "string " + std::to_string(id) + " is declared twice");
  }
  for (const auto& [name, d] : set.shape.dialogs) {
    std::set<uint32_t> ids;
    for (const ControlShape& c : d.controls) {
      // These are -1 in 16 and in 32 bits, the customary id of controls that code never addresses,
      // so it may repeat within a dialog.
      const bool unnamed = c.id == 0xFFFF || c.id == 0xFFFFFFFF;
      if (!unnamed && !ids.insert(c.id).second) {
        problems->push_back(who + "dialog " + name + " has two controls with id " + std::to_string(c.id));
      }
    }
  }
  for (const auto& [name, m] : set.shape.menus) {
    std::set<uint16_t> ids;
    for (const MenuItemShape& item : m) {
      // Id 0 is exempt, since separators commonly share it.
      if (item.id != 0 && !ids.insert(item.id).second) {
        problems->push_back(who + "menu " + name + " has two items with id " + std::to_string(item.id));
      }
    }
  }
  for (const auto& [name, table] : set.shape.accelerators) {
    // The key counts together with its flags: the same key with other modifiers is a different
    // accelerator, while the same pair is reported even if the commands differ.
    std::set<std::pair<uint16_t, uint16_t>> keys;
    for (const AcceleratorShape& a : table) {
      if (!keys.insert({a.flags, a.key}).second) {
        problems->push_back(who + "accelerators " + name + " give key " + std::to_string(a.key) + " twice");
      }
    }
  }
  auto only = manifest.onlyStrings.find(set.name);
  if (only != manifest.onlyStrings.end()) {
    for (uint32_t id : only->second) {
      if (!set.shape.strings.count(id)) {
        problems->push_back(who + "string " + std::to_string(id) + " of this set only is missing");
      }
    }
  }
}

// Leaves out only the strings reserved for this very set. If the manifest gives string 10 to set A
// and set B holds it too, it stays in B's ids but not in A's, and checkSets reports the
// difference.
std::set<uint32_t> commonStringIds(const Manifest& manifest, const NamedSet& set) {
  std::set<uint32_t> ids;
  auto only = manifest.onlyStrings.find(set.name);
  for (const auto& [id, text] : set.shape.strings) {
    if (only == manifest.onlyStrings.end() || !only->second.count(id)) ids.insert(id);
  }
  return ids;
}

std::string idList(const std::set<uint32_t>& ids) {
  std::string out;
  for (uint32_t id : ids) {
    if (!out.empty()) out += ' ';
    out += std::to_string(id);
  }
  return out;
}

}  // namespace

Manifest parseManifest(std::string_view text) {
  Manifest m;
  // The inverse of typeWord; a new type needs an entry in both.
  static const std::map<std::string, std::string> kTypes = {
      {"dialog", kDialogType}, {"menu", kMenuType},          {"accelerators", kAcceleratorType},
      {"bitmap", kBitmapType}, {"cursor", kCursorGroupType}, {"icon", kIconGroupType}};
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    const std::string where = "manifest line " + std::to_string(number) + ": ";
    if (first == "only") {
      std::string set, what, range;
      if (!(words >> set >> what) || what != "strings") {
        m.problems.push_back(where + "expected: only SET strings ID ...");
        continue;
      }
      // A bad word ends the line, but ids read before it stay in the manifest.
      while (words >> range) {
        unsigned long a = 0, b = 0;
        char dash = 0;
        std::istringstream r(range);
        if (!(r >> a)) {
          m.problems.push_back(where + "not a string id: " + range);
          break;
        }
        b = a;
        // A lone number has no dash to read, so b keeps the value of a and the range is one id.
        // For "10-12" the dash and 12 are read and ids 10, 11 and 12 are added; "10x" is refused.
        if (r >> dash && !(dash == '-' && r >> b)) {
          m.problems.push_back(where + "not a string id range: " + range);
          break;
        }
        // The bound of 65536 keeps ids within 16 bits and ends the loop early for a huge upper
        // limit.
        for (unsigned long id = a; id <= b && id < 65536; ++id) m.onlyStrings[set].insert(static_cast<uint32_t>(id));
      }
      continue;
    }
    auto type = kTypes.find(first);
    std::string name, rest;
    if (type == kTypes.end() || !(words >> name) || (words >> rest)) {
      m.problems.push_back(where + "expected: dialog|menu|accelerators|bitmap|cursor|icon NAME");
      continue;
    }
    // Keys are later compared exactly, and the resource compiler stores names in upper case, so
    // the manifest may use either case. Only ASCII letters are changed.
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!m.resources.insert(type->second + "/" + name).second) {
      m.problems.push_back(where + first + " " + name + " is listed twice");
    }
  }
  return m;
}

std::vector<std::string> checkSets(const Manifest& manifest, const std::vector<NamedSet>& sets) {
  std::vector<std::string> problems = manifest.problems;
  for (const NamedSet& s : sets) checkOneSet(manifest, s, &problems);
  // front() on an empty vector is undefined, so the manifest's own problems are returned here.
  if (sets.empty()) return problems;
  const NamedSet& ref = sets.front();
  const auto refIds = commonStringIds(manifest, ref);
  // Each later set is compared with the first only; two later sets that differ from each other
  // cannot both agree with the reference, so a message still appears.
  for (size_t i = 1; i < sets.size(); ++i) {
    compareShapes(ref, sets[i], &problems);
    const auto ids = commonStringIds(manifest, sets[i]);
    // With reference ids 1, 2, 3 and ids 2, 3, 4 here, missing is 1 and extra is 4.
    std::set<uint32_t> missing, extra;
    for (uint32_t id : refIds) {
      if (!ids.count(id)) missing.insert(id);
    }
    for (uint32_t id : ids) {
      if (!refIds.count(id)) extra.insert(id);
    }
    if (!missing.empty())
      problems.push_back(sets[i].name + " lacks the strings " + idList(missing) + " of " + ref.name);
    if (!extra.empty())
      problems.push_back(sets[i].name + " has the strings " + idList(extra) + " that " + ref.name + " lacks");
  }
  return problems;
}

}  // namespace tolmeris::resources
