/*
 * Builds the text that goes into the query log, reads that text back into terms, and shortens or
 * empties the log file. queryTextLogForm() and dialogLogForm() produce log text from two kinds of
 * query, readLoggedTerms() finds the terms again by looking for "=" signs, and displayValue()
 * formats a stored value by its field's type. Separators are looked for mainly through
 * findOutsideQuotes(), so that one inside a quoted value does not split a term. The text functions
 * keep nothing between calls; what joins one query to the next is the file, which
 * removeLastQuery() shortens and takeQueryLog() reads and empties.
 */
#include "query_log.h"

#include <algorithm>
#include <cctype>

#include "query_parse.h"

namespace tolmeris::frame {
namespace {

constexpr size_t npos = std::string_view::npos;

bool isDigit(char c) {
  // The cast matters: the text is single-byte, and std::isdigit is undefined for a negative char,
  // which a character above 127 can be.
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The first of `set` at or after `from`, outside quoted values.
size_t findOutsideQuotes(std::string_view t, std::string_view set, size_t from) {
  for (size_t i = from; i < t.size(); ++i) {
    if (t[i] == '\'') {
      const size_t close = closingQuote(t, i);
      // A quote that is never closed hides the rest of the text, so callers get npos and must
      // choose their own end, usually the end of the text.
      if (close == npos) return npos;
      i = close;
    } else if (set.find(t[i]) != npos) {
      return i;
    }
  }
  return npos;
}

// `text` with each character outside quoted values passed through `map`
// (which appends what stands for it); quoted values are copied as they are.
template <typename Map>
std::string mapOutsideQuotes(std::string_view text, Map map) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      const size_t close = closingQuote(text, i);
      const size_t end = close == npos ? text.size() : close + 1;
      out.append(text.substr(i, end - i));
      // The loop's ++i then lands just behind the closing quote, or at the end of the text when
      // the quote is not closed.
      i = end - 1;
    } else {
      map(text[i], &out);
    }
  }
  return out;
}

// `text` with "!" written after every "=" outside quotes.
std::string spanEveryComparison(std::string_view text) {
  return mapOutsideQuotes(text, [](char c, std::string* out) {
    *out += c;
    if (c == '=') *out += '!';
  });
}

// `text` without its "!" outside quotes.
std::string withoutSpanMarks(std::string_view text) {
  return mapOutsideQuotes(text, [](char c, std::string* out) {
    if (c != '!') *out += c;
  });
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool startsProximity(std::string_view s) {
  return s.starts_with("ADJ") || s.starts_with("NEAR");
}

// The members of a group from `open` + 1 to its ")", each followed by "; "
// or, after the last when no ";" follows the group, by "#". The index after
// the group and the character behind it.
size_t writeGroupMembers(std::string_view t, size_t open, const std::string& code, std::string* out) {
  // With a `code`, each member gets it in front: the group of AU=('x';'y')# and the code AU give
  // AU='x'; AU='y'#. Without one, members are copied as they stand, since they carry their own
  // codes.
  size_t close = findOutsideQuotes(t, ")", open + 1);
  if (close == npos) close = t.size();
  // Only the character directly behind the ")" decides whether the last member ends in "; " or in
  // "#".
  const bool moreAfter = close + 1 < t.size() && t[close + 1] == ';';
  size_t i = open + 1;
  while (i < close) {
    while (i < close && t[i] == ' ') ++i;
    if (i >= close) break;
    size_t end = findOutsideQuotes(t, ";)", i);
    if (end == npos || end > close) end = close;
    const std::string_view member = trimmed(t.substr(i, end - i));
    if (!member.empty()) {
      if (!code.empty()) *out += code + "=";
      out->append(member);
      *out += (end < close || moreAfter) ? "; " : "#";
    }
    i = end + 1;
  }
  // Skips the ")" and the separator behind it, which the last member's ending already stands for.
  // The minimum covers a group that ends the text or has no ")".
  return std::min(t.size(), close + 2);
}

// A "(" at `open` opens a group of the query-text form: directly after "OR",
// or after "ADJ" or "NEAR" and a distance of at most two characters.
bool opensLoggedGroup(std::string_view t, size_t open) {
  const std::string_view before = t.substr(0, open);
  if (before.ends_with("OR")) return true;
  // Tries 0, 1 and 2 trailing characters as the distance. For "ADJ12(" the third try leaves "ADJ"
  // and succeeds; for "ADJ123(" the shortest remainder is "ADJ1", so it is no group here.
  for (size_t digits = 0; digits <= 2 && digits <= before.size(); ++digits) {
    const std::string_view word = before.substr(0, before.size() - digits);
    bool allDigits = true;
    for (size_t k = word.size(); k < before.size(); ++k) allDigits = allDigits && isDigit(before[k]);
    if (allDigits && (word.ends_with("ADJ") || word.ends_with("NEAR"))) return true;
  }
  return false;
}

// Where a term that ends at `equals` begins: after the last blank, "(", ";"
// or "#" before it, or at `floor`.
size_t termStart(std::string_view t, size_t equals, size_t floor) {
  // Scans backwards from the "=", so a word in front of the term is left out: in "NOT TI='y'" the
  // term starts at "TI". `floor` keeps it from reaching into text already used.
  size_t s = equals;
  while (s > floor && t[s - 1] != ' ' && t[s - 1] != '(' && t[s - 1] != ';' && t[s - 1] != '#') --s;
  return s;
}

bool isFullTextType(uint16_t type) {
  // Decides which fields receive copies of a span term in readLoggedTerms(). Type 30 is included,
  // although displayValue() writes its values as dates.
  return type == 1 || type == 2 || (type >= 26 && type <= 31);
}

std::string withoutLeadingZeros(std::string_view digits) {
  size_t k = 0;
  while (k < digits.size() && digits[k] == '0') ++k;
  // A value of zeros only becomes "", which displayValue() has to turn back into "0".
  return std::string(digits.substr(k));
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isDigit(c); });
}

}  // namespace

// Each round finds the next "(", ";" or "#" from `pos`, handles what stands before it and moves
// `pos` on. A term is written only once the separator behind it is found, so text after the last
// separator is not logged; this is why the text must end in "#".
std::string queryTextLogForm(std::string_view t) {
  std::string out;
  size_t pos = 0;
  while (pos < t.size()) {
    const size_t d = findOutsideQuotes(t, "(;#", pos);
    if (d == npos) break;
    // The group word is not logged, only the members: ADJ2(AU='x';AU='y')# becomes AU='x';
    // AU='y'#. This test comes before the search for "=", because the "(" handling further down
    // would step into the group and read its members as separate terms.
    if (t[d] == '(' && opensLoggedGroup(t, d)) {
      pos = writeGroupMembers(t, d, {}, &out);
      continue;
    }
    const size_t equals = findOutsideQuotes(t, "=", pos);
    if (equals == npos) break;
    if (d < equals && t[d] != '(') {
      // a stretch without a term (an empty member): pass over it
      pos = d + 1;
      continue;
    }
    if (d < equals) {
      // A "(" of another word (a thesaurus operator): its terms are read on.
      pos = d + 1;
      continue;
    }
    const size_t after = findOutsideQuotes(t, "(;#", equals + 1);
    if (after == npos) break;
    const size_t start = termStart(t, equals, pos);
    // A "(" straight after the comparison holds several values for one field. The code is cut to
    // three characters and repeated before each value.
    if (t[after] == '(') {
      const std::string code(t.substr(start, std::min<size_t>(3, equals - start)));
      pos = writeGroupMembers(t, after, code, &out);
      continue;
    }
    // The stretch can still hold the ")" of an enclosing parenthesis, as in (AU='x'); where the
    // "(" was passed over earlier. Those and blanks are cut from the end.
    std::string_view term = t.substr(start, after - start);
    while (!term.empty() && (term.back() == ' ' || term.back() == ')')) term.remove_suffix(1);
    out.append(term);
    out += t[after];
    if (t[after] == ';') out += ' ';
    pos = after + 1;
  }
  return out;
}

// Each round takes one term or group, writes it with "; " behind it, then passes over the operator
// to the next: AU='x' AND TI='y' becomes AU='x'; TI='y'; # with a final blank. Operators, outer
// parentheses and negating dashes are not logged.
std::string dialogLogForm(std::string_view t, bool refinement) {
  std::string out = refinement ? " " : "";
  const size_t n = t.size();
  size_t i = 0;
  auto skipJoints = [&] {
    while (i < n && (t[i] == ' ' || t[i] == '(' || t[i] == ')' || t[i] == '-')) ++i;
  };
  skipJoints();
  while (i < n) {
    const size_t begin = i;
    bool doubleSpan = false;
    if (t.substr(i).starts_with("!!")) {
      doubleSpan = true;
      i += 2;
    } else if (t[i] == '!') {
      // A single "!" before a group is dropped; only "!!" sets `doubleSpan`, which puts "!" after
      // each "=" of the group so that the reader sees the span.
      i += 1;
    }
    const std::string_view rest = t.substr(i);
    if (startsProximity(rest)) {
      size_t close = findOutsideQuotes(t, "]", i);
      // Without a "]" the group runs to the end of the text; n - 1 is valid because i < n.
      if (close == npos) close = n - 1;
      std::string group(t.substr(i, close + 1 - i));
      std::replace(group.begin(), group.end(), '[', '(');
      std::replace(group.begin(), group.end(), ']', ')');
      out += doubleSpan ? spanEveryComparison(group) : group;
      i = close + 1;
    } else if (rest.starts_with("&")) {
      // The opening is three characters, as in "&c[", and only what stands between the brackets is
      // logged. The minimums keep a text that breaks off inside the opening within bounds.
      size_t close = findOutsideQuotes(t, "]", std::min(n, i + 3));
      if (close == npos) close = n;
      const std::string_view members = t.substr(std::min(n, i + 3), close - std::min(n, i + 3));
      out += doubleSpan ? spanEveryComparison(members) : std::string(members);
      i = std::min(n, close + 1);
    } else if (rest.starts_with("{")) {
      size_t close = findOutsideQuotes(t, "}", i);
      if (close == npos) close = n;
      size_t m = i + 1;
      bool first = true;
      while (m < close) {
        size_t end = findOutsideQuotes(t, ";}", m);
        if (end == npos || end > close) end = close;
        std::string_view member = trimmed(t.substr(m, end - m));
        m = end + 1;
        if (member.empty()) continue;
        bool memberSpan = doubleSpan;
        if (member.starts_with("!!")) {
          memberSpan = true;
          member.remove_prefix(2);
        }
        if (!first) out += "; ";
        first = false;
        if (startsProximity(member)) {
          const size_t bracket = findOutsideQuotes(member, "]", 0);
          // Marks typed in the member are removed first and put back only for a double span, so
          // that no "=" ends up with two.
          const std::string group = withoutSpanMarks(member.substr(0, bracket == npos ? member.size() : bracket + 1));
          out += memberSpan ? spanEveryComparison(group) : group;
        } else {
          out += withoutSpanMarks(member);
        }
      }
      i = std::min(n, close + 1);
    } else {
      // The current position is outside quotes, so the next quote opens this term's value.
      // Everything before it is code, comparison and span; without a quote the term ends at a
      // blank or ")".
      const size_t quote = t.find('\'', i);
      size_t stop = quote;
      if (quote == npos) {
        stop = i;
        while (stop < n && t[stop] != ' ' && t[stop] != ')') ++stop;
      }
      const std::string_view head = t.substr(i, stop - i);
      const size_t marks = head.find("!!");
      if (marks == npos) {
        out.append(head);
      } else {
        // "!!" (and the digit of its span) is written as "!"
        size_t after = marks + 2;
        // For AU=!!3'x' the head is AU=!!3: the marks and the digit are replaced by one "!",
        // giving AU=!'x'.
        if (after < head.size() && isDigit(head[after])) ++after;
        out.append(head.substr(0, marks));
        out += '!';
        out.append(head.substr(after));
      }
      i = stop;
      if (quote != npos) {
        const size_t close = closingQuote(t, quote);
        const size_t end = close == npos ? n : close + 1;
        out.append(t.substr(quote, end - quote));
        i = end;
      }
    }
    out += "; ";
    skipJoints();
    const std::string_view joint = t.substr(i);
    if (joint.starts_with("AND") || joint.starts_with("OR")) {
      const size_t word = joint.starts_with("AND") ? 3 : 2;
      // The word counts as an operator only when the text ends there or a blank, "(" or "-"
      // follows. Otherwise the start of a code such as ORG would be taken for "OR".
      if (i + word == n || t[i + word] == ' ' || t[i + word] == '(' || t[i + word] == '-') i += word;
    }
    skipJoints();
    if (i == begin) ++i;  // never stand still on a stray character
  }
  out += "# ";
  return out;
}

std::string withoutLastQuery(std::string_view log) {
  std::vector<size_t> marks;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\'') {
      const size_t close = closingQuote(log, i);
      // A "#" behind an unclosed quote cannot be told from part of the value, so it is not counted
      // as an end mark.
      if (close == npos) break;
      i = close;
    } else if (log[i] == '#') {
      marks.push_back(i);
    }
  }
  if (marks.size() < 2) return {};
  // For AU='x'#TI='y'# the marks are at 6 and 13, and the first seven characters, AU='x'#, remain.
  // A blank behind the kept "#" is not kept.
  return std::string(log.substr(0, marks[marks.size() - 2] + 1));
}

// Works from one "=" to the next. The character before the term's code tells a group's first
// member, after "(", from a plain term, and `pos` then moves behind what was read. Terms keep the
// log's order, with the copies of a span term directly behind it.
std::vector<LoggedTerm> readLoggedTerms(std::string_view t, const std::vector<LogField>& fields) {
  std::vector<LoggedTerm> terms;
  if (t.ends_with("# ")) t.remove_suffix(2);
  const size_t n = t.size();
  size_t pos = 0;
  while (pos < n && terms.size() < kQueryLogTermLimit) {
    const size_t equals = findOutsideQuotes(t, "=", pos);
    if (equals == npos) break;
    // A term begins after the one before it: no scan goes back past `pos`.
    const size_t start = termStart(t, equals, pos);
    LoggedTerm term;
    term.code = std::string(t.substr(start, equals - start));
    size_t next = equals + 1;
    // A field code: one to three letters or digits; anything else is damage.
    bool made = !term.code.empty() && term.code.size() <= 3 &&
                std::all_of(term.code.begin(), term.code.end(),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    if (start > 0 && t[start - 1] == '(') {
      // A member of a group: the group word stands before the "(".
      size_t wordEnd = start - 1;
      size_t wordStart = wordEnd;
      while (wordStart > pos && t[wordStart - 1] != ' ' && t[wordStart - 1] != ';' && t[wordStart - 1] != '#')
        --wordStart;
      std::string_view word = t.substr(wordStart, wordEnd - wordStart);
      while (word.starts_with("!")) {
        term.span = true;
        word.remove_prefix(1);
      }
      const size_t close = findOutsideQuotes(t, ")", equals);
      const size_t groupEnd = close == npos ? n : close;
      // The whole proximity group becomes one term under its first member's code:
      // ADJ2(AU='x';AU='y') gives code AU, distance 2 and value x~y. After any other group word
      // the value stays unset, and the later members are read as plain terms in the next rounds.
      if (startsProximity(word)) {
        const std::string_view digits = word.substr(word.starts_with("ADJ") ? 3 : 4);
        int32_t distance = 0;
        for (char c : digits) {
          // Checking before the multiplication keeps the number at 1000009 or less, well within
          // int32_t, however many digits a damaged log holds.
          if (!isDigit(c) || distance > 100000) break;
          distance = distance * 10 + (c - '0');
        }
        term.distance = distance;
        size_t k = equals + 1;
        if (k < groupEnd && t[k] == '!') {
          term.span = true;
          while (k < groupEnd && t[k] == '!') ++k;
        }
        if (k < groupEnd && (t[k] == '<' || t[k] == '>' || t[k] == '-')) ++k;
        std::string value;
        while (k < groupEnd) {
          if (t[k] != '\'') {
            ++k;
            continue;
          }
          const size_t q = closingQuote(t, k);
          const size_t end = q == npos ? groupEnd : std::min(q, groupEnd);
          for (size_t c = k + 1; c < end; ++c) {
            value += t[c];
            // A doubled quote in the log stands for one quote in the value, so the second is
            // skipped: D''A is read as D'A.
            if (t[c] == '\'' && c + 1 < end && t[c + 1] == '\'') ++c;
          }
          value += '~';
          k = q == npos ? groupEnd : q + 1;
        }
        // Each value was followed by "~", so exactly one is removed, and a "~" belonging to the
        // last value stays.
        if (!value.empty() && value.back() == '~') value.pop_back();
        term.value = value;
        next = std::min(n, groupEnd + 1);
      }
    } else {
      size_t k = equals + 1;
      if (k < n && t[k] == '-') ++k;
      while (k < n && (t[k] == '<' || t[k] == '>')) ++k;
      // The marks are skipped before the value is looked for, and any one of them makes this a
      // span term.
      while (k < n && t[k] == '!') {
        term.span = true;
        ++k;
      }
      while (k < n && isDigit(t[k])) ++k;  // the digit of an "!!" span
      std::string value;
      if (k < n && t[k] == '\'') {
        const size_t q = closingQuote(t, k);
        const size_t end = q == npos ? n : q;
        for (size_t c = k + 1; c < end; ++c) {
          value += t[c];
          if (t[c] == '\'' && c + 1 < end && t[c + 1] == '\'') ++c;
        }
        next = q == npos ? n : q + 1;
      } else {
        // an unquoted reference key: up to the next separator
        size_t end = k;
        while (end < n && t[end] != ';' && t[end] != ' ' && t[end] != '#' && t[end] != ')') ++end;
        value.assign(t.substr(k, end - k));
        next = end;
      }
      term.value = value;
    }
    // Taking at least equals + 1 makes each round advance, even where no value was read.
    pos = std::max(next, equals + 1);
    // A damaged term is dropped only after `pos` has moved past what was read for it, so the scan
    // goes on with the next term.
    if (!made) continue;
    terms.push_back(term);
    if (term.span) {
      for (const LogField& f : fields) {
        // Sub-fields are left out, and so is the term's own field, which would otherwise appear
        // twice.
        if (f.subField || !isFullTextType(f.type) || f.code == term.code) continue;
        LoggedTerm copy = term;
        copy.code = f.code;
        copy.span = true;
        terms.push_back(copy);
      }
    }
  }
  // The loop checks the limit only before each term, and the copies can pass it: with 9999 terms
  // read, a span term with three copies makes 10003, cut here to 10000.
  if (terms.size() > kQueryLogTermLimit) terms.resize(kQueryLogTermLimit);
  return terms;
}

std::string displayValue(uint16_t type, std::string_view value) {
  switch (type) {
    case 15: {  // currency
      if (!allDigits(value)) return std::string(value);
      std::string digits = withoutLeadingZeros(value);
      if (digits.empty()) return "0";
      std::string out;
      for (size_t k = 0; k < digits.size(); ++k) {
        // A point goes in wherever the digits still to come are a multiple of three: 0001234567
        // loses its zeros and becomes 1.234.567.
        if (k > 0 && (digits.size() - k) % 3 == 0) out += '.';
        out += digits[k];
      }
      return out;
    }
    case 10:
    case 30:  // dates: year, month and day
      // Only the length and the digits are checked, not whether such a day exists. Characters 6-7,
      // 4-5 and 0-3 are then written in that order.
      if (value.size() != 8 || !allDigits(value)) return std::string(value);
      return std::string(value.substr(6, 2)) + "/" + std::string(value.substr(4, 2)) + "/" +
             std::string(value.substr(0, 4));
    case 22: {  // decimal: integer part, "|", decimals
      const size_t bar = value.find('|');
      if (bar == npos) return std::string(value);
      std::string whole = withoutLeadingZeros(value.substr(0, bar));
      // An integer part of zeros only, or an empty one, becomes "0"; this must come before back(),
      // which needs a non-empty string.
      if (whole.empty()) whole = "0";
      if (whole.back() == '$') return whole;
      // Decimals are filled up to three places but never cut: 0012|5 becomes 12,500.
      std::string decimals(value.substr(bar + 1));
      while (decimals.size() < 3) decimals += '0';
      return whole + "," + decimals;
    }
    default:
      return std::string(value);
  }
}

LogRemoval removeLastQuery(FileSystem& fs, const std::string& path) {
  std::string log;
  FileError error = FileError::none;
  if (!readWholeFile(fs, path, &log, kQueryLogReadLimit, &error)) {
    // A missing log has no query to remove and counts as done. After any other read error nothing
    // is written, since a shortened text could not be worked out.
    return error == FileError::notFound ? LogRemoval::done : LogRemoval::unreadable;
  }
  return replaceFileContent(fs, path, withoutLastQuery(log), ".new") ? LogRemoval::done : LogRemoval::unwritable;
}

std::optional<std::string> takeQueryLog(FileSystem& fs, const std::string& path) {
  std::string log;
  FileError error = FileError::none;
  const bool read = readWholeFile(fs, path, &log, kQueryLogReadLimit, &error);
  // Only a missing log ends the call here. One that could not be read is still emptied below, and
  // the caller gets "" for it, distinct from the nullopt of no log.
  if (!read && error == FileError::notFound) return std::nullopt;
  // The log stays, empty, as it is from start-up on: a refinement made on
  // the result now shown appends to it. Only a log that cannot be emptied
  // goes, so that its terms are never read twice.
  if (!writeQueryLog(fs, path, "", querylog::LogWrite::replace)) fs.remove(path);
  return read ? log : std::string();
}

}  // namespace tolmeris::frame
