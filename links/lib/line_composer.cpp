/*
 * Builds the lines as one growing list of pieces, always writing at its last element.
 * componiRigheLegame hands the text to a Composer used once, whose run splits it into field values
 * and walks the layout's blocks. Each field goes to a row builder or to value, and from there
 * through piece, which wraps it. Group numbers carry the line structure: an equal number continues
 * a visual line, the next number starts another. A row builder that fails sets failed_, which ends
 * the walk and discards the lines made so far.
 */
#include "line_composer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tolmeris/citation.h"
#include "tolmeris/record_store.h"

namespace tolmeris::links {

namespace {

// Keeps the last digit even when it is a zero: "0000" gives "0", while an empty text stays empty.
std::string withoutLeadingZeros(std::string_view digits) {
  size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return std::string(digits.substr(i));
}

// Four digits and an era letter: the year and " a.C." or " d.C.".
std::string year(std::string_view v) {
  if (v.size() < 5) return std::string(v);
  return withoutLeadingZeros(v.substr(0, 4)) + (v[4] == 'A' ? " a.C." : " d.C.");
}

class Composer {
 public:
  // One empty piece from the start keeps current() valid; run never removes the last remaining
  // one.
  Composer(const layout::LayoutEntry& layout, const FontiRighe& s) : layout_(layout), s_(s) { lines_.emplace_back(); }

  std::optional<std::vector<RigaLegame>> run(std::string_view text) {
    const std::vector<CampoLegame>& fields = *s_.fields;
    // With an empty field table a text that does not split is accepted, so a layout's headings can
    // still be shown.
    if (!records::splitRecordText(text, fields.size()) && !fields.empty()) return std::nullopt;
    values_ = records::fieldValues(text, fields.size());
    for (size_t b = 0; b < layout_.items.size() && !failed_; ++b) {
      const layout::Item& block = layout_.items[b];
      if (b > 0) newGroup();
      if (!block.text.empty()) {
        RigaLegame& h = current();
        h.text = block.text;
        h.font = block.font;
        h.colour = static_cast<uint32_t>(block.colour);
        h.alignment = block.byte185;
        h.spaceBefore = block.firstWord;
        wrap();
        // The heading has filled the current piece, so this opens a fresh one, and the spacing set
        // next belongs to the first line under the heading.
        newGroup();
        current().spaceBefore = block.word186;
      }
      current().alignment = block.byte184;
      for (const layout::SubItem& entry : block.subItems) {
        if (!failed_) field(entry, block.byte184);
      }
    }
    if (failed_) return std::nullopt;
    // A trailing empty piece holds nothing.
    while (lines_.size() > 1 && lines_.back().text.empty()) lines_.pop_back();
    // The move empties the Composer's own list, so run can be called only once.
    return std::move(lines_);
  }

 private:
  RigaLegame& current() { return lines_.back(); }
  RigaLegame& append(int32_t group) {
    RigaLegame n;
    n.group = group;
    lines_.push_back(std::move(n));
    return lines_.back();
  }
  // An empty current piece is reused rather than followed by another, so blocks that produce
  // nothing leave no blank lines.
  void newGroup() {
    if (current().text.empty()) return;
    append(current().group + 1);
  }

  void field(const layout::SubItem& entry, uint8_t alignment) {
    const std::vector<CampoLegame>& fields = *s_.fields;
    // The table's size stands for "not found". The search does not stop at a match, so the last of
    // several fields with one code wins.
    size_t index = fields.size();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].code == entry.code) index = i;
    }
    // A layout entry whose field the table lacks is left out.
    if (index == fields.size()) return;
    const CampoLegame& f = fields[index];
    const int32_t t = f.type;
    if (s_.withoutObjects && (t == 21 || t == 24 || t == 25 || t == 31)) return;
    if (s_.mayShow && !s_.mayShow(f)) return;
    // The caption is placed before the value is looked at, so it appears even when the value is
    // empty.
    if (!entry.firstText.empty()) {
      piece(entry.firstText, entry.firstFont, entry.firstColour, "", 0, alignment);
    }
    const std::string_view stored = index < values_.size() ? values_[index] : std::string_view();
    // These types build their rows from outside sources. Types 25 and 31 without a linkedDatabase
    // callback take the other branch and show as stored.
    if (t == 13 || t == 23 || ((t == 25 || t == 31) && s_.linkedDatabase)) {
      std::string database;
      auto rows = t == 13   ? lawReferences(stored)
                  : t == 23 ? normativeLinks(f, stored)
                            : linkedRows(f, stored, &database);
      if (!rows) {
        failed_ = true;
        return;
      }
      // A value without rows still leaves one empty piece that carries the field's code.
      if (rows->empty()) rows->emplace_back();
      for (size_t i = 0; i < rows->size(); ++i) {
        if (i > 0) append(current().group + 1);
        // piece may fill this last piece or append after it. Starting here covers both cases, and
        // the code comparison below passes over a caption that stands in this place.
        const size_t first = lines_.size() - 1;
        piece((*rows)[i], entry.valueFont, entry.valueColour, f.code, t, alignment);
        // The row and the pieces it wrapped into carry the target database.
        for (size_t k = first; k < lines_.size(); ++k) {
          if (lines_[k].fieldCode == f.code) lines_[k].database = database;
        }
      }
    } else {
      value(f, stored, entry, alignment);
    }
    // A closing text that begins with '0' is left out, just like an empty one.
    if (!entry.secondText.empty() && entry.secondText[0] != '0') {
      piece(entry.secondText, entry.secondFont, entry.secondColour, "", 0, alignment);
    }
  }

  void report(const char* code) {
    if (s_.report) s_.report(code);
  }

  bool citation(std::string_view key, std::string* out) {
    const citation::Problem p = citation::formattaEstremi(key, out);
    if (p == citation::Problem::none) return true;
    report(citation::messageCode(p));
    return false;
  }

  // Type 13: one row per 25-character act key, keys separated by runs of CR and LF.
  std::optional<std::vector<std::string>> lawReferences(std::string_view v) {
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < v.size()) {
      // The rest must hold a whole key: with 25-character keys, a value of 30 characters yields
      // one citation and then fails on the remaining 5, losing the whole rendering.
      if (v.size() - at < citation::kKeyLength) {
        report("Q091");
        return std::nullopt;
      }
      std::string text;
      if (!citation(v.substr(at, citation::kKeyLength), &text)) return std::nullopt;
      rows.push_back(std::move(text));
      at += citation::kKeyLength;
      while (at < v.size() && (v[at] == '\r' || v[at] == '\n')) ++at;
    }
    return rows;
  }

  // Type 23: a row per relation the record holds (none when the value starts
  // with a blank), then a row per relation other records hold to the act of
  // the record's first item.
  std::optional<std::vector<std::string>> normativeLinks(const CampoLegame& f, std::string_view v) {
    std::vector<std::string> rows;
    if (v.empty()) return rows;
    std::vector<std::string_view> items;
    for (size_t i = 0; i < v.size();) {
      while (i < v.size() && (v[i] == '\r' || v[i] == '\n')) ++i;
      const size_t from = i;
      while (i < v.size() && v[i] != '\r' && v[i] != '\n') ++i;
      if (i > from) items.push_back(v.substr(from, i - from));
    }
    if (v[0] != ' ') {
      for (std::string_view item : items) {
        if (item.size() < citation::kKeyLength) {
          report("Q091");
          return std::nullopt;
        }
        std::string text;
        if (!citation(item.substr(0, citation::kKeyLength), &text)) return std::nullopt;
        // An item that ends before the relation's position counts as having a blank there.
        const char digit = item.size() > citation::kRelationAt ? item[citation::kRelationAt] : ' ';
        rows.push_back(std::string(citation::relationWord(digit, false)) + text);
      }
    }
    // The record's own act is read at a fixed offset from the start of the value, even when the
    // leading blank made the loop above skip the items. A blank key means there is nothing to look
    // up.
    if (v.size() >= citation::kOwnKeyAt + citation::kKeyLength && s_.passiveRelations) {
      const std::string_view own = v.substr(citation::kOwnKeyAt, citation::kKeyLength);
      if (own.find_first_not_of(' ') != std::string_view::npos) {
        const auto others = s_.passiveRelations(f, own);
        if (!others) return std::nullopt;
        for (const std::string& item : *others) {
          // A short item from another record is skipped, whereas a short one in this record's own
          // value fails the rendering.
          if (item.size() < citation::kItemLength) continue;
          std::string text;
          if (!citation(std::string_view(item).substr(citation::kOwnKeyAt, citation::kKeyLength), &text))
            return std::nullopt;
          rows.push_back(std::string(citation::relationWord(item[citation::kRelationAt], true)) + text);
        }
      }
    }
    return rows;
  }

  // Types 25 and 31: the target database from the list of linked databases,
  // a row per line of the value (CR ends one, CR LF once).
  std::optional<std::vector<std::string>> linkedRows(const CampoLegame& f, std::string_view v, std::string* database) {
    if (s_.linkedDatabase(f, database) != 1) return std::nullopt;
    std::vector<std::string> rows;
    if (v.empty()) return rows;
    size_t from = 0;
    // Running one step past the end emits the last line without a closing CR. "a", CR, LF, "b"
    // gives two rows, and a value that ends in CR gives a last empty row.
    for (size_t i = 0; i <= v.size(); ++i) {
      if (i == v.size() || v[i] == '\r') {
        rows.emplace_back(v.substr(from, i - from));
        if (i + 1 < v.size() && v[i + 1] == '\n') ++i;
        from = i + 1;
      }
    }
    return rows;
  }

  void value(const CampoLegame& f, std::string_view stored, const layout::SubItem& entry, uint8_t alignment) {
    const int32_t t = f.type;
    // Type 21 shows the field's name in place of its stored content.
    const std::string shown = t == 21 ? f.name : formattaValore(t, stored);
    // The value's lines: a CR ends one (CR LF counts once) and a lone LF stays
    // in its line, as the main program counts the lines that link spans run
    // over; a TAB shows as a blank.
    std::string line;
    bool first = true;
    auto flush = [&] {
      // The first line stays in the current group, beside the caption; later lines each open a
      // group, whose empty piece is then filled by piece.
      if (!first) append(current().group + 1);
      piece(line, entry.valueFont, entry.valueColour, f.code, t, alignment);
      first = false;
      line.clear();
    };
    for (size_t i = 0; i < shown.size(); ++i) {
      const char c = shown[i];
      if (c == '\r' || (t == 24 && c == '|')) {
        flush();
        if (c == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
      } else {
        line += c == '\t' ? ' ' : c;
      }
    }
    // Runs for an empty value too, so the field still gets a piece with its code.
    flush();
  }

  // A piece in the current group (the empty piece of a new group is used up).
  void piece(const std::string& text, const layout::PackedFont& font, int32_t colour, const std::string& code,
             int32_t type, uint8_t alignment) {
    RigaLegame* n = &current();
    // A piece with a field code but no text counts as used, so an empty value is not overwritten
    // by what follows it.
    if (!n->text.empty() || !n->fieldCode.empty()) n = &append(n->group);
    n->text = text;
    n->font = font;
    n->colour = static_cast<uint32_t>(colour);
    n->fieldCode = code;
    n->type = type;
    n->alignment = alignment;
    wrap();
  }

  // Wraps the current group: the piece that passes the width breaks, its
  // rest going on in a new piece one group further.
  void wrap() {
    if (!s_.measure || s_.width <= 0) return;
    for (int guard = 0; guard < 100000; ++guard) {
      // Taken anew on every pass, because the push_back at the end may move the list's elements.
      RigaLegame& last = current();
      int32_t used = 0;
      // Earlier pieces of the same group share the line, so their widths come off the room left
      // for this one.
      for (size_t i = lines_.size() - 1; i > 0 && lines_[i - 1].group == last.group; --i) {
        used += s_.measure(lines_[i - 1].font, lines_[i - 1].text);
      }
      const int32_t room = s_.width - used;
      if (s_.measure(last.font, last.text) <= room) return;
      // How many characters fit (the width is monotonic in the prefix).
      size_t lo = 0, hi = last.text.size();
      // The prefix of `lo` characters is the longest known to fit. Rounding `mid` up makes each
      // pass shrink the range: with lo 0 and hi 1 it tests 1, where rounding down would test 0
      // forever.
      while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (s_.measure(last.font, std::string_view(last.text).substr(0, mid)) <= room)
          lo = mid;
        else
          hi = mid - 1;
      }
      const size_t cut = puntoDiRottura(last.text, lo);
      // Nothing would be left for a next line: a single character wider than the room, or a
      // closing separator that alone passes the width, stays where it is.
      if (cut >= last.text.size()) return;
      RigaLegame rest = last;
      rest.text = last.text.substr(cut);
      rest.spaceBefore = 0;
      rest.group = last.group + 1;
      last.text.resize(cut);
      lines_.push_back(std::move(rest));
    }
  }

  const layout::LayoutEntry& layout_;
  const FontiRighe& s_;
  std::vector<std::string_view> values_;
  std::vector<RigaLegame> lines_;
  bool failed_ = false;
};

}  // namespace

bool separatoreParola(char c) {
  // strchr also finds the terminating zero of its list, so '\0' has to be excluded first.
  return c != '\0' && std::strchr(" !#$%&'()*+,-./:;<=>?@[\\]^_{|}~", c) != nullptr;
}

size_t puntoDiRottura(std::string_view text, size_t fit) {
  static constexpr std::string_view kBreaks = " \"!'(),-./:;<=>?[]\\{}";
  if (fit >= text.size()) return text.size();
  // Starts at the first character that does not fit, so a separator there may hang over the width:
  // "ab cd" with fit 2 breaks after the blank, at 3. "abcdef" with fit 4 has no separator and
  // breaks at 2.
  for (size_t i = fit + 1; i-- > 0;) {
    if (i < text.size() && kBreaks.find(text[i]) != std::string_view::npos) return std::max<size_t>(i + 1, 1);
  }
  return std::max<size_t>(fit >= 2 ? fit - 2 : 0, 1);
}

std::string formattaValore(int32_t type, std::string_view v) {
  switch (type) {
    case 9:
      return year(v);
    case 10:
    case 30:
      if (v.size() < 8) return std::string(v);
      // "31121999" becomes "31/12/1999".
      return std::string(v.substr(0, 2)) + "/" + std::string(v.substr(2, 2)) + "/" + std::string(v.substr(4, 4));
    case 11:
      if (v.size() < 10) return std::string(v);
      // "0100A0050D" becomes "100 a.C. / 50 d.C.".
      return year(v.substr(0, 5)) + " / " + year(v.substr(5, 5));
    case 15: {
      std::string digits = withoutLeadingZeros(v);
      if (digits.empty()) digits = "0";
      std::string out;
      for (size_t i = 0; i < digits.size(); ++i) {
        // A point goes in wherever a multiple of three digits remains: "0001234567" becomes
        // "1.234.567", with points before the digits at 1 and 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
      }
      return out;
    }
    case 18: {
      if (v.size() < 21) return std::string(v);
      // Two ten-digit numbers with one character between them, which is not checked. A first
      // number of 0 or a second of 2147483647 shows as a blank, so 5 and 2147483647 give "5/ ".
      const long first = std::strtol(std::string(v.substr(0, 10)).c_str(), nullptr, 10);
      const long second = std::strtol(std::string(v.substr(11, 10)).c_str(), nullptr, 10);
      const std::string a = first == 0 ? " " : std::to_string(first);
      const std::string b = second == 2147483647 ? " " : std::to_string(second);
      return a + "/" + b;
    }
    case 22: {
      const size_t bar = v.find('|');
      // "0012|50" becomes "12,50"; without a bar the whole value is taken, and an empty whole part
      // shows as "0".
      std::string whole = withoutLeadingZeros(v.substr(0, bar));
      if (whole.empty()) whole = "0";
      return bar == std::string_view::npos ? whole : whole + "," + std::string(v.substr(bar + 1));
    }
    default:
      return std::string(v);
  }
}

std::optional<std::vector<RigaLegame>> componiRigheLegame(std::string_view text, const layout::LayoutEntry& layout,
                                                          const FontiRighe& sources) {
  static const std::vector<CampoLegame> none;
  // The copy lets a null field table be replaced by an empty one without touching the caller's
  // sources. It must outlive the Composer, which keeps only a reference to it.
  FontiRighe s = sources;
  if (!s.fields) s.fields = &none;
  return Composer(layout, s).run(text);
}

}  // namespace tolmeris::links
