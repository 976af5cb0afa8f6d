/*
 * Turns what was typed in the form's editors into the values to keep. Each collecting function
 * returns a Collected holding either the stored text or an error code with its inserts, and a
 * default one stands for accepted but empty input. Single values go through collectTyped, which
 * picks the checks by field type, and dates through collectDate. The two list functions work on
 * plain strings and decide how a typed text enters a multi-value field.
 */
#include "tolmeris/entry/value_collection.h"

#include <algorithm>
#include <cstdio>

#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/value_rules.h"
#include "tolmeris/entry/value_checks.h"

namespace tolmeris::entry {

namespace {

using indexing::cutTrailingBlanks;

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Collected refused(const char* code, std::string insert = {}, std::string insert2 = {}) {
  Collected c;
  c.code = code;
  c.insert = std::move(insert);
  c.insert2 = std::move(insert2);
  return c;
}

Collected stored(std::string value) {
  Collected c;
  c.hasValue = !value.empty();
  c.value = std::move(value);
  return c;
}

// Letter case folded as the code pages of the suite fold it (ASCII and the
// Latin-1 and Greek capitals of 1252 and 1253 alike).
unsigned char folded(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // 0xD7 is the multiplication sign in code page 1252, not a capital, though it lies inside the
  // range.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // The loop indexes b by a's length, so the sizes have to agree first.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (folded(static_cast<unsigned char>(a[i])) != folded(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

Collected checkReserved(std::string_view text, int type) {
  const char c = firstReservedCharacter(text, type);
  if (c == 0) return {};
  Collected r = refused("E046");
  // A line break has no visible form to insert, so a flag reports it instead.
  if (c == '\r' || c == '\n') {
    r.newLine = true;
  } else if (static_cast<unsigned char>(c) < 0x20) {
    // A control character would not show: its code is named.
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    r.insert = code;
  } else {
    r.insert = std::string(1, c);
  }
  return r;
}

Collected collectTyped(int type, uint16_t length, std::string_view text, std::string_view prefix, int digits) {
  if (type == kCurrency || type == kDecimal) {
    const std::string_view typed = cutTrailingBlanks(text);
    if (typed.empty()) return {};
    std::string value;
    // A null code means success, with the formatted text left in value.
    if (const char* code = fdati::formattaNumeroCampo(static_cast<uint16_t>(type), length, typed, &value)) {
      return refused(code);
    }
    return stored(std::move(value));
  }
  if (type == kAutonumber) {
    const std::string_view typed = cutTrailingBlanks(text);
    if (typed.empty()) return {};
    if (Collected r = checkReserved(typed, type); !r.accepted()) return r;
    if (const char* code = controllaCodice(typed, prefix, digits)) {
      // The fourth character tells "E025", a wrong prefix, from "E022", a wrong digit count; the
      // message gets the expected prefix or count to match.
      return code[3] == '5' ? refused(code, {}, std::string(prefix)) : refused(code, {}, std::to_string(digits));
    }
    return stored(std::string(typed));
  }
  // The whole text is checked before trailing blanks are cut, unlike the automatic code above,
  // which is trimmed first.
  if (Collected r = checkReserved(text, type); !r.accepted()) return r;
  std::string_view kept = cutTrailingBlanks(text);
  if (type == kInteger) {
    // "0042" is kept as "42", while "000" leaves nothing and counts as no value.
    const size_t first = kept.find_first_not_of('0');
    kept = first == std::string_view::npos ? std::string_view() : kept.substr(first);
  }
  return stored(std::string(kept));
}

Collected collectDate(std::string_view day, std::string_view month, std::string_view year) {
  if (day.empty() && month.empty() && year.empty()) return {};
  if (!allDigits(day) || !allDigits(month) || !allDigits(year) || day.size() > 2 || month.size() > 2 ||
      year.size() > 4) {
    return refused("E012");
  }
  if (year.size() < 4) {
    Collected r = refused("E037");
    r.focus = Collected::Focus::year;
    return r;
  }
  // Parts longer than two digits were refused above, so the subtraction cannot wrap. Day 5, month
  // 4 and year 1998 give "05041998"; empty parts become "00".
  std::string date(2 - day.size(), '0');
  date += day;
  date.append(2 - month.size(), '0');
  date += month;
  date += year;
  if (!controllaData(date)) {
    Collected r = refused("E004");
    r.focus = Collected::Focus::day;
    return r;
  }
  return stored(std::move(date));
}

// The comparison is exact, case included: "roma" joins a list that already holds "Roma".
bool joinsTableList(std::string_view typed, const std::vector<std::string>& list) {
  if (cutTrailingBlanks(typed).empty()) return false;
  return std::find(list.begin(), list.end(), typed) == list.end();
}

// The typed text goes in front unless an item equals it when case is ignored: "primo" adds nothing
// to Primo and Secondo. That comparison uses the uncut texts, and the existing items keep their
// order.
std::vector<std::string> rebuildFreeList(std::string_view typed, const std::vector<std::string>& items,
                                         uint16_t length) {
  std::vector<std::string> out;
  auto cut = [length](std::string_view text) {
    // A length of 0 means no limit here.
    return std::string(length > 0 && text.size() > length ? text.substr(0, length) : text);
  };
  if (!cutTrailingBlanks(typed).empty() && std::none_of(items.begin(), items.end(), [&](const std::string& item) {
        return equalIgnoringCase(item, typed);
      })) {
    out.push_back(cut(typed));
  }
  for (const std::string& item : items) out.push_back(cut(item));
  return out;
}

}  // namespace tolmeris::entry
