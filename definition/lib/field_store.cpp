/*
 * Turns what was typed on a field page into a stored FieldDef, and a stored field back into what
 * the page shows. storeField is the main path: it checks name and code, maps the base type and the
 * boxes to the stored type, applies the length rule, then asks the prompts for what the type still
 * needs. It edits the list in place and puts the node and the autonumber table back when it
 * refuses. The structure grid has its own path: editableSubFields prepares a table, the two cell
 * checks look for clashes, and storeStructureTable validates and packs the result.
 */
#include "field_store.h"

#include <algorithm>
#include <cstdint>

#include "tolmeris/field_types.h"

namespace tolmeris::definer {

namespace {

// Doubles as the mark of the automatic code: checkAutomaticCodeName finds an existing one by this
// code, not by its type.
constexpr char kAutomaticCodeCode[] = "TID";
constexpr int kAutomaticCodeLength = 8;
constexpr size_t kMaxPrefix = 5;
constexpr size_t kMaxNumberDigits = 10;

// True for an empty string as well; a tab is not counted as blank.
bool blankText(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
}

// The value of a digits-only edit; -1 when it is empty.
long long lengthValue(const std::string& text) {
  // A text with anything but digits gives -1 too, so callers treat it like an empty edit.
  if (text.empty()) return -1;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > 100000) v = 100000;  // far beyond every limit; keeps the sum small
  }
  return v;
}

// The length rules of a page by final type. Returns false when the page is refused.
bool applyLengthRule(FieldDef& f, const std::string& typed, MessageSink& sink) {
  const long long entered = lengthValue(typed);
  // Sets the one length the type allows. The message appears only when a different number was
  // typed: for a date, 12 shows A043 and becomes 10, while an empty edit becomes 10 silently.
  auto fixed = [&](int value, const char* code) {
    if (code && entered >= 0 && entered != value) sink.show(code, "");
    f.length = value;
    return true;
  };
  // Corrects instead of refusing. An empty edit counts as 0, so for currency it shows A083 and
  // becomes 1; 30 shows A084 and becomes 20.
  auto bounded = [&](long long low, long long high, const char* below, const char* above) {
    long long v = entered < 0 ? 0 : entered;
    if (v < low) {
      sink.show(below, "");
      v = low;
    } else if (v > high) {
      sink.show(above, "");
      v = high;
    }
    f.length = static_cast<int>(v);
    return true;
  };
  switch (f.type) {
    case kFullText:
    case kFullTextNotIndexed:
      return fixed(20, nullptr);
    case 9:
      return fixed(5, "A042");
    case kDate:
    case kDateSecondForm:
      return fixed(10, "A043");
    case 11:
      return fixed(10, "A044");
    case kLawReference:
      return fixed(25, "A045");
    case kDictionary:
      return fixed(255, "A087");
    case kCurrency:
      return bounded(1, 20, "A083", "A084");
    case kNumericRange:
      return fixed(21, "A107");
    case kInteger:
      return bounded(1, 20, "A085", "A086");
    case kDecimal: {
      // The stored length is one more than the edited one.
      long long stored = (entered < 0 ? 0 : entered) + 1;
      // An edited 20 is stored as 21 without a message; 25 would give 26, so it shows A082 and is
      // cut to 21. An edited 3 shows A081 and is stored as 5.
      if (entered < 5) {
        sink.show("A081", "");
        stored = 5;
      } else if (stored > 21) {
        sink.show("A082", "");
        stored = 21;
      }
      f.length = static_cast<int>(stored);
      return true;
    }
    case kNormativeLink:
      return fixed(54, "A108");
    case kAutonumber:
      return true;  // set from the autonumber entry
    default:
      // The remaining types have no length to fall back on, so a missing or out-of-range one
      // refuses the page. The message can name the field because storeField sets f.name before it
      // calls this.
      if (entered < 0) {
        sink.show("A054", f.name);
        return false;
      }
      if (entered < 1 || entered > 255) {
        sink.show("A088", "255");
        return false;
      }
      f.length = static_cast<int>(entered);
      return true;
  }
}

}  // namespace

// Skips the node at index in the search for an existing automatic code, so that field can be
// stored again. A clash is reported before a short name, and one message is shown at most.
bool checkAutomaticCodeName(const FieldList& list, size_t index, const std::string& name, MessageSink& sink) {
  bool clash = list.nameUsed(name, index);
  const size_t count = list.fieldCount();
  for (size_t i = 0; i < count; ++i) {
    if (i != index && list.nodes[i].code == kAutomaticCodeCode) clash = true;
  }
  if (clash) {
    sink.show("A117", "");
    return false;
  }
  if (name.size() < 4) {
    sink.show("A119", "");
    return false;
  }
  return true;
}

// The digit count is kept apart from the value so that leading zeros survive: "0007" gives digits
// 4 and number 7. Only a long prefix shows a message; a bad number returns nullopt silently.
std::optional<definition::AutonumberEntry> autonumberEntry(const std::string& code, const std::string& prefix,
                                                           const std::string& number, MessageSink& sink) {
  if (number.empty()) return std::nullopt;
  if (prefix.size() > kMaxPrefix) {
    sink.show("A120", "");
    return std::nullopt;
  }
  // The number is kept in a signed 32-bit long: more digits, or a larger
  // value, would wrap the stored counter.
  if (number.size() > kMaxNumberDigits) return std::nullopt;
  // Ten digits at most cannot overflow this sum, so the range test can wait until after the loop:
  // "2147483647" passes and "2147483648" is refused.
  long long value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) return std::nullopt;
  definition::AutonumberEntry e;
  e.code = code;
  e.prefix = prefix;
  e.digits = static_cast<uint16_t>(number.size());
  e.number = static_cast<int32_t>(value);
  return e;
}

// Entries are keyed by field code. An existing one is replaced in place, which works even when the
// table is full; a refusal leaves both the table and the field unchanged.
bool addAutonumber(FieldList& list, FieldDef& field, const definition::AutonumberEntry& entry, MessageSink& sink) {
  auto& entries = list.autonumbers.entries;
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const definition::AutonumberEntry& e) { return e.code == entry.code; });
  if (it == entries.end()) {
    if (entries.size() >= definition::kAutonumberEntries) {
      sink.show("A091", "");
      return false;
    }
    entries.push_back(entry);
  } else {
    *it = entry;
  }
  // Prefix "AB" with the number "0007" gives a length of 6.
  field.length = static_cast<int>(entry.prefix.size() + entry.digits);
  return true;
}

int storeField(FieldList& list, size_t index, const PageInput& page, FieldPrompts& prompts, MessageSink& sink,
               bool fromComposition, bool* autonumberAdded) {
  if (index >= list.nodes.size()) return 0;
  // Copies, not references: f below edits the node itself, and refuse needs the former values.
  // Every refusal after this point must go through refuse, or a half-stored field stays in the
  // list.
  const FieldDef before = list.nodes[index];
  const AutonumberTable tableBefore = list.autonumbers;
  auto refuse = [&]() {
    list.nodes[index] = before;
    list.autonumbers = tableBefore;
    return 0;
  };
  FieldDef& f = list.nodes[index];
  f.checks.required = page.required;
  f.checks.noDuplicates = page.noDuplicates;

  // The limit of named fields, counting this page when it is a new one.
  if (fromComposition) {
    // A page that already has its place among the named fields adds nothing to the count, so it
    // can still be edited when the list is full; only a new page counts as one more.
    const bool named = index < list.fieldCount();
    if (list.fieldCount() + (named ? 0 : 1) > kMaxNamedFields) {
      sink.show("S090", "");
      return refuse();
    }
  }

  // The automatic code takes its name from its own dialog and needs nothing else.
  if (page.type == kAutomaticCode) {
    auto name = prompts.automaticCodeName();
    // A cancelled dialog and a rejected name end the same way, with the node restored.
    if (!name || !checkAutomaticCodeName(list, index, *name, sink)) return refuse();
    f.name = name->substr(0, kMaxNameLength);
    f.code = kAutomaticCodeCode;
    f.type = kAutomaticCode;
    f.length = kAutomaticCodeLength;
    f.structure.reset();
    f.linkedDatabase.clear();
    f.state = 0;
    return 1;
  }

  // Name.
  if (page.name.empty() || blankText(page.name)) {
    sink.show("A053", "");
    return refuse();
  }
  // Cut before the clash test, so two long names that differ only past the limit are found equal.
  const std::string name = page.name.substr(0, kMaxNameLength);
  if (list.nameUsed(name, index)) {
    sink.show("A111", "");
    return refuse();
  }
  // Code.
  if (page.code.empty() || blankText(page.code)) {
    sink.show("A118", "");
    return refuse();
  }
  // Cut to three characters before the clash test as well: "ABCD" is compared and stored as "ABC".
  // With the one-character refusal below, a stored code has two or three.
  const std::string code = page.code.substr(0, 3);
  if (list.codeUsed(code, index)) {
    sink.show("A056", "");
    return refuse();
  }
  if (code.size() == 1) {
    sink.show("A057", "");
    return refuse();
  }
  f.name = name;
  f.code = code;
  f.type = page.type;

  // Indexed or not.
  if (page.indexed) {
    if (f.type == kImage || f.type == kAutomaticCode || f.type == kOleObject) {
      sink.show("A113", "");
      return refuse();
    }
  } else {
    // Full text, alphanumeric and multi have a separate stored type for the unindexed form. The
    // types that simply break carry no index anyway; the rest cannot go without one and are
    // refused.
    switch (f.type) {
      case kFullText:
        f.type = kFullTextNotIndexed;
        break;
      case kAlphanumeric:
        f.type = kAlphanumericNotIndexed;
        break;
      case kMulti:
        f.type = kMultiNotIndexed;
        break;
      case kImage:
      case kAutomaticCode:
      case kOleObject:
        break;
      default:
        sink.show("A078", "");
        return refuse();
    }
  }
  // Span text.
  if (page.spanText) {
    // Looks at the type as changed by the index step. An unindexed alphanumeric field is no longer
    // kAlphanumeric here, so asking for span text as well ends in A079.
    switch (f.type) {
      case kAlphanumeric:
        f.type = kAlphanumericSpan;
        break;
      case kTable:
        f.type = kTableSpan;
        break;
      case kTableMulti:
        f.type = kTableMultiSpan;
        break;
      case kMulti:
        f.type = kMultiSpan;
        break;
      case kDbLink:
        f.type = kDbLinkSpan;
        break;
      case kAlphanumericSpan:
      case kTableSpan:
      case kTableMultiSpan:
      case kMultiSpan:
      case kDbLinkSpan:
        break;
      default:
        sink.show("A079", "");
        return refuse();
    }
  }
  // One image field per database.
  if (f.type == kImage && list.imageFields(index) > 0) {
    sink.show("A080", "");
    return refuse();
  }
  // Length.
  if (!applyLengthRule(f, page.length, sink)) return refuse();
  // No duplicates needs an index.
  if (f.checks.noDuplicates &&
      (f.type == kFullTextNotIndexed || f.type == kAlphanumericNotIndexed || f.type == kMultiNotIndexed)) {
    sink.show("A089", "");
    return refuse();
  }
  // The option dialogs of structures and links come after every check
  // of the page: what is typed in them is never lost to a refusal after them.
  if (page.type == kStructure) {
    auto table = prompts.structure(f, list);
    if (!table) return refuse();
    f.structure = std::move(*table);
  } else {
    f.structure.reset();
  }
  // Tests the page's type rather than f.type, which the span text step may have changed. An empty
  // database name counts as a cancel.
  if (page.type == kDbLink || page.type == kDbLinkSpan) {
    auto target = prompts.linkedDatabase(f);
    if (!target || target->empty()) return refuse();
    f.linkedDatabase = target->substr(0, kMaxDatabaseName);
  } else {
    f.linkedDatabase.clear();
  }
  // Overrides whatever the length rule set: a field with a sub-field table has no length of its
  // own.
  if (f.structure) f.length = 0;
  // Autonumber.
  if (f.type == kAutonumber) {
    // Comes last because it changes a table shared by the whole list. The entry takes f.code, so
    // the code must be final by now.
    auto typed = prompts.autonumber(f);
    if (!typed) return refuse();
    auto entry = autonumberEntry(f.code, typed->first, typed->second, sink);
    if (!entry || !addAutonumber(list, f, *entry, sink)) return refuse();
    // Set here but not cleared on the other paths, so the caller has to start it at false.
    if (autonumberAdded) *autonumberAdded = true;
  } else if (before.type == kAutonumber) {
    // The field has stopped being an autonumber. Its entry is found by the former code, since the
    // page may have changed the code too.
    list.autonumbers.remove(before.code);
  }
  f.state = 0;
  return 1;
}

// Lists base types only; span text is a flag on the slot until storeStructureTable turns it into a
// type.
bool isSubFieldType(int type) {
  switch (type) {
    case kAlphanumeric:
    case kMulti:
    case kDate:
    case kCurrency:
    case kInteger:
    case kDecimal:
    case kOleObject:
      return true;
    default:
      return false;
  }
}

SubFieldTable editableSubFields(const std::optional<SubFieldTable>& stored) {
  SubFieldTable t = makeSubFieldTable();
  if (!stored) return t;
  for (size_t i = 0; i < t.size() && i < stored->size(); ++i) {
    // The slot number belongs to the position, not to the copied content, so it is saved and put
    // back around the copy.
    const int number = t[i].number;
    t[i] = (*stored)[i];
    t[i].number = number;
    switch (t[i].type) {
      case kAlphanumericSpan:
        t[i].type = kAlphanumeric;
        t[i].spanText = true;
        break;
      case kMultiSpan:
        t[i].type = kMulti;
        t[i].spanText = true;
        break;
      case kDateSecondForm:
        t[i].type = kDate;
        t[i].spanText = true;
        break;
      default:
        break;
    }
  }
  return t;
}

int gridTabStep(int cell, bool backwards) {
  constexpr int kEditable = 4;  // name, code, type, length
  int row = cell / kGridColumns;
  int column = cell % kGridColumns;
  // From a flag column the step starts at the length column: Tab in cell 5 goes to cell 7, the
  // next row's name.
  if (column >= kEditable) column = kEditable - 1;
  // Counts only the four editable columns of each row. Cell 3 is position 3; one step on is 4,
  // which is row 1, column 0, so cell 7.
  int at = row * kEditable + column + (backwards ? -1 : 1);
  const int cells = kGridRows * kEditable;
  // Adding cells before the second remainder keeps a step back from position 0 in range: -1
  // becomes 31, the length cell of the last row, 52.
  at = (at % cells + cells) % cells;
  return at / kEditable * kGridColumns + at % kEditable;
}

// The slot must lie inside the table; it is not checked here. An empty name passes, so several
// slots may stay unnamed. The search covers all nodes of the list, including the structure field
// itself.
bool checkSubFieldName(const SubFieldTable& table, size_t slot, const FieldList& list, MessageSink& sink) {
  const std::string& name = table[slot].name;
  if (name.empty()) return true;
  bool clash = false;
  for (size_t i = 0; i < table.size() && i < kEditableSubFields; ++i) {
    if (i != slot && table[i].name == name) clash = true;
  }
  const size_t count = list.nodes.size();
  for (size_t i = 0; i < count; ++i) {
    if (list.nodes[i].name == name) clash = true;
  }
  if (clash) sink.show("A111", "");
  return !clash;
}

// Works like checkSubFieldName, but on codes, and an empty code passes here; storeStructureTable
// refuses it later if the slot has a name.
bool checkSubFieldCode(const SubFieldTable& table, size_t slot, const FieldList& list, MessageSink& sink) {
  const std::string& code = table[slot].code;
  if (code.empty()) return true;
  bool clash = false;
  for (size_t i = 0; i < table.size() && i < kEditableSubFields; ++i) {
    if (i != slot && table[i].code == code) clash = true;
  }
  for (const FieldDef& f : list.nodes) {
    if (f.code == code) clash = true;
  }
  if (clash) sink.show("A112", "");
  return !clash;
}

std::optional<SubFieldTable> storeStructureTable(const SubFieldTable& edited, MessageSink& sink) {
  // Corrections are made on a copy, so the caller's table stays as edited when a rule stops the
  // store.
  SubFieldTable t = edited;
  size_t named = 0;
  for (SubFieldSlot& s : t) {
    if (s.name.empty()) continue;
    ++named;
    if (s.code.empty()) {
      sink.show("A104", s.name);
      return std::nullopt;
    }
    // Accepts base types only. The span types 26 and 29 are assigned further down, so a table
    // stored earlier must pass through editableSubFields before it comes here again.
    if (s.type < 1 || s.type > 25) {
      sink.show("A105", s.name);
      return std::nullopt;
    }
    // A date may be left without a length; for other types a zero is refused just below.
    if (s.type == kDate && s.length == 0) s.length = 10;
    if (s.length == 0) {
      sink.show("A106", s.name);
      return std::nullopt;
    }
    switch (s.type) {
      case kDate:
        if (s.length != 10) sink.show("A043", "");
        s.length = 10;
        break;
      case kCurrency:
        if (s.length < 1) {
          sink.show("A083", "");
          s.length = 1;
        } else if (s.length > 20) {
          sink.show("A084", "");
          s.length = 20;
        }
        break;
      case kInteger:
        if (s.length < 1) {
          sink.show("A085", "");
          s.length = 1;
        } else if (s.length > 20) {
          sink.show("A086", "");
          s.length = 20;
        }
        break;
      case kDecimal:
        // The number is stored as it stands, without the extra one that applyLengthRule adds for a
        // whole field: 25 becomes 20.
        if (s.length < 5) {
          sink.show("A081", "");
          s.length = 5;
        } else if (s.length > 20) {
          sink.show("A082", "");
          s.length = 20;
        }
        break;
      case kAlphanumeric:
      case kMulti:
      case kOleObject:
        // Unlike the numeric types, an out-of-range length is not corrected here; the store stops.
        if (s.length < 1 || s.length > 255) {
          sink.show("A088", "255");
          return std::nullopt;
        }
        break;
      default:
        break;
    }
    if (s.noDuplicates && s.type == kOleObject) {
      sink.show("A109", "");
      s.noDuplicates = false;
    }
    if (s.spanText && s.type == kAlphanumeric)
      s.type = kAlphanumericSpan;
    else if (s.spanText && s.type == kMulti)
      s.type = kMultiSpan;
    // The type now carries the span text, so the flag is cleared for every named slot.
    s.spanText = false;
  }
  if (named == 0) {
    sink.show("A110", "");
    return std::nullopt;
  }
  // Closes the gaps and keeps the order: names in slots 1 and 4 end up in slots 1 and 2, each
  // taking the number of its new place.
  SubFieldTable packed = makeSubFieldTable();
  size_t at = 0;
  for (const SubFieldSlot& s : t) {
    if (s.name.empty()) continue;
    const int number = packed[at].number;
    packed[at] = s;
    packed[at].number = number;
    ++at;
  }
  return packed;
}

std::vector<int> offeredTypes(int language) {
  // The unindexed and span forms are not offered, because storeField derives them from the boxes
  // on the page.
  std::vector<int> types = {kFullText, kTextFile,   kAlphanumeric, kTable,    kTableMulti,    kMulti,
                            kDate,     kImage,      kDictionary,   kCurrency, kAutomaticCode, kNumericRange,
                            kInteger,  kAutonumber, kStructure,    kDecimal,  kOleObject,     kDbLink};
  if (language == 100) types.push_back(kLawReference);
  return types;
}

// Reverses the type mapping of storeField, so the list can select a base type and the boxes carry
// the rest.
PageView showField(const FieldDef& f) {
  PageView v;
  v.baseType = f.type;
  // Takes off the one that applyLengthRule adds to a decimal: a stored 21 is shown as 20.
  v.shownLength = f.type == kDecimal ? f.length - 1 : f.length;
  switch (f.type) {
    case kFullTextNotIndexed:
      v.baseType = kFullText;
      v.indexed = false;
      break;
    case kAlphanumericNotIndexed:
      v.baseType = kAlphanumeric;
      v.indexed = false;
      break;
    case kMultiNotIndexed:
      v.baseType = kMulti;
      v.indexed = false;
      break;
    case kAlphanumericSpan:
      v.baseType = kAlphanumeric;
      v.spanText = true;
      break;
    case kTableSpan:
      v.baseType = kTable;
      v.spanText = true;
      break;
    case kTableMultiSpan:
      v.baseType = kTableMulti;
      v.spanText = true;
      break;
    case kMultiSpan:
      v.baseType = kMulti;
      v.spanText = true;
      break;
    case kDateSecondForm:
      v.baseType = kDate;
      v.spanText = true;
      break;
    case kDbLinkSpan:
      v.baseType = kDbLink;
      v.spanText = true;
      break;
    // These have no unindexed variant to map back from; the box is simply shown empty.
    case kImage:
    case kAutomaticCode:
    case kOleObject:
      v.indexed = false;
      break;
    default:
      break;
  }
  return v;
}

}  // namespace tolmeris::definer
