/*
 * Rewrites a composed query into its log form and writes log bytes to disk. The rewriting walks
 * the text one term at a time up to the closing '#', dropping span marks and the wrapping of OR
 * lists on the way. Composing and writing share no state, so a caller passes the composed bytes on
 * itself.
 */
#include "tolmeris/query_log_writer.h"

#include "tolmeris/query_text_scan.h"

namespace tolmeris::querylog {
namespace {

constexpr size_t npos = std::string_view::npos;

// Copies t[from, ...) up to (not including) the first of `stops` outside
// quoted values, dropping "!" outside them when `dropSpan`, writing "=!" for
// "=" when `spanEvery`. The index of the stop (or the text's end).
size_t copyUntil(std::string_view t, size_t from, std::string_view stops, bool dropSpan, bool spanEvery,
                 std::string* out) {
  size_t i = from;
  while (i < t.size()) {
    const char c = t[i];
    // A quoted value is copied whole, so a ')', ';', '#' or '!' inside it neither ends the copy
    // nor gets dropped.
    if (c == '\'') {
      const size_t end = querytext::afterQuotedValue(t, i);
      out->append(t.substr(i, end - i));
      i = end;
      continue;
    }
    if (stops.find(c) != npos) return i;
    if (!(dropSpan && c == '!')) *out += c;
    if (spanEvery && c == '=') *out += '!';
    ++i;
  }
  return i;
}

}  // namespace

// For example, "{!!A=x;ADJ(B=y)#" becomes "A=x;ADJ(B=!y)# ": the double mark seen on the first
// term is written out again after the "=" in the ADJ term.
std::string composedLogForm(std::string_view t) {
  std::string out;
  out.reserve(t.size() + 100);
  bool doubleSpan = false;
  size_t i = 0;
  while (i < t.size() && t[i] != '#') {
    const size_t start = i;
    if (t[i] == '{') ++i;
    if (t.substr(i).starts_with("!!")) {
      // Stays set for the rest of the text, so it also affects later ADJ and NEAR terms.
      doubleSpan = true;
      i += 2;
    } else if (i < t.size() && t[i] == '!') {
      ++i;
    }
    const std::string_view rest = t.substr(i);
    if (rest.starts_with("OR(")) {
      i = copyUntil(t, i + 3, ")#", true, false, &out);
      if (i < t.size() && t[i] == ')') ++i;
    } else if (rest.starts_with("ADJ") || rest.starts_with("NEAR")) {
      i = copyUntil(t, i, ")#", false, doubleSpan, &out);
      if (i < t.size() && t[i] == ')') out += t[i++];
    } else {
      i = copyUntil(t, i, ";#", true, false, &out);
      if (i < t.size() && t[i] == ';') out += t[i++];
    }
    while (i < t.size() && (t[i] == ';' || t[i] == ' ')) out += t[i++];
    if (i == start) ++i;  // never stand still on a stray character
  }
  out += "# ";
  return out;
}

bool writeQueryLog(FileSystem& fs, const std::string& path, std::string_view bytes, LogWrite how) {
  const OpenMode mode = how == LogWrite::replace  ? OpenMode::createAlways
                        : how == LogWrite::append ? OpenMode::openOrCreate
                                                  : OpenMode::readWrite;
  auto file = fs.open(path, mode, Share::read);
  if (!file) return false;
  uint64_t end = 0;
  // A replaced log is written from 0, the other modes from the current end.
  if (how != LogWrite::replace && !file->size(&end)) return false;
  return file->write(end, bytes.data(), bytes.size()) && file->flush();
}

}  // namespace tolmeris::querylog
