/*
 * Implements the edits and queries on the field list. Edits that insert or remove a node renumber
 * the rest so that number equals position, and removal also clears what referred to the field's
 * code. The queries on numbers and images stop at fieldCount, while the name and code searches
 * visit every node and the sub-fields of structures.
 */
#include "field_list.h"

#include <algorithm>
#include <set>

#include "tolmeris/field_types.h"

namespace tolmeris::definer {

SubFieldTable makeSubFieldTable() {
  SubFieldTable t(kSubFieldSlots);
  for (size_t i = 0; i < t.size(); ++i) t[i].number = static_cast<int>(i + 1);
  return t;
}

// The pointer refers into entries, so adding or removing entries can invalidate it.
const definition::AutonumberEntry* AutonumberTable::find(const std::string& code) const {
  for (const auto& e : entries) {
    if (e.code == code) return &e;
  }
  return nullptr;
}

void AutonumberTable::remove(const std::string& code) {
  std::erase_if(entries, [&](const definition::AutonumberEntry& e) { return e.code == code; });
}

size_t FieldList::fieldCount() const {
  // A node lacking a name or code ends the count even if complete nodes follow it.
  size_t n = 0;
  while (n < nodes.size() && !nodes[n].name.empty() && !nodes[n].code.empty()) ++n;
  return n;
}

void FieldList::renumber() {
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i].number = static_cast<int>(i + 1);
}

bool FieldList::insertBefore(size_t index) {
  // With three nodes, index 2 is the tail and is refused, which keeps the empty node last.
  if (index >= nodes.size() || index + 1 == nodes.size() || nodes[index].state == 1) return false;
  FieldDef fresh;
  fresh.state = 1;
  nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(index), std::move(fresh));
  renumber();
  return true;
}

void FieldList::removeAt(size_t index) {
  if (index >= nodes.size()) return;
  // Copied because the erase destroys the node, and the code is still needed to clear conditions.
  const std::string code = nodes[index].code;
  autonumbers.remove(code);
  nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(index));
  if (!code.empty()) {
    for (FieldDef& f : nodes) {
      if (f.checks.condition && f.checks.condition->secondCode == code) f.checks.condition.reset();
    }
  }
  // Keeps at least one node, so the list still has its empty page.
  if (nodes.empty()) nodes.emplace_back();
  renumber();
}

void FieldList::appendTail(int number) {
  FieldDef tail;
  tail.number = number;
  nodes.push_back(std::move(tail));
}

namespace {

// The member pointer selects name or code, for sub-field slots too. Only the excepted node's own
// text is skipped; its sub-fields are still compared. Empty text never counts as used, so empty
// nodes and free slots cause no clash.
template <typename Member>
bool usedBy(const FieldList& list, const std::string& text, size_t except, Member member) {
  if (text.empty()) return false;
  for (size_t i = 0; i < list.nodes.size(); ++i) {
    const FieldDef& f = list.nodes[i];
    if (i != except && f.*member == text) return true;
    if (f.type == kStructure && f.structure) {
      const SubFieldTable& t = *f.structure;
      for (size_t k = 0; k < t.size() && k < kEditableSubFields; ++k) {
        const std::string& value = member == &FieldDef::name ? t[k].name : t[k].code;
        if (value == text) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool FieldList::nameUsed(const std::string& name, size_t except) const {
  return usedBy(*this, name, except, &FieldDef::name);
}

bool FieldList::codeUsed(const std::string& code, size_t except) const {
  return usedBy(*this, code, except, &FieldDef::code);
}

std::optional<int> FieldList::duplicateNumber() const {
  std::set<int> seen;
  const size_t n = fieldCount();
  // Returns the number whose repeat is met first: 1, 2, 2, 1 gives 2.
  for (size_t i = 0; i < n; ++i) {
    if (!seen.insert(nodes[i].number).second) return nodes[i].number;
  }
  return std::nullopt;
}

size_t FieldList::imageFields(size_t except) const {
  size_t n = 0;
  const size_t count = fieldCount();
  // The default SIZE_MAX matches no index, so then every image field counts.
  for (size_t i = 0; i < count; ++i) n += (i != except && nodes[i].type == kImage) ? 1 : 0;
  return n;
}

}  // namespace tolmeris::definer
