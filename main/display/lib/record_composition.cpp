/*
 * Builds the display list of one record by walking the layout's paragraphs and entries and always
 * writing into the list's last row. Composer splits the record text into values in field-table
 * order, and composeEntry lays out label, value and separator, with composeValue choosing the form
 * by field type. Rows in one group continue a line, and a higher group starts a new one. A failure
 * comes back as -1 or false through each level and ends in nullopt, so no partial list is
 * returned. Two smaller functions fetch the title text and adapt a layout's fonts to a character
 * set.
 */
#include "record_composition.h"

#include <algorithm>

#include "tolmeris/citation.h"
#include "tolmeris/record_store.h"

namespace tolmeris::display {

namespace {

constexpr size_t kCaptionLimit = 128;
constexpr size_t kTitleLimit = 100;

const Campo* findField(const std::vector<Campo>& fields, const std::string& code, size_t* index) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].code == code) {
      // The position matters as much as the field: it is also the index of the field's value in
      // the record.
      if (index) *index = i;
      return &fields[i];
    }
  }
  return nullptr;
}

// The lines of a value: CR ends a line and an LF right after it is skipped.
std::vector<std::string_view> lines(std::string_view value) {
  std::vector<std::string_view> out;
  size_t from = 0;
  // Runs one step past the end to deliver the last line, so an empty value gives one empty line
  // and "a\r" gives "a" and "". An LF without a CR before it stays in the text.
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == '\r') {
      out.push_back(value.substr(from, i - from));
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
      from = i + 1;
    }
  }
  return out;
}

// The items of a value separated by runs of CR and LF.
std::vector<std::string_view> items(std::string_view value) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == '\r' || value[i] == '\n')) ++i;
    const size_t from = i;
    while (i < value.size() && value[i] != '\r' && value[i] != '\n') ++i;
    // Empty items are never delivered: "a\r\n\r\nb" gives just "a" and "b".
    if (i > from) out.push_back(value.substr(from, i - from));
  }
  return out;
}

class Composer {
 public:
  Composer(const layout::LayoutEntry& layout, const Sources& s) : layout_(layout), s_(s) {}

  std::optional<ListaRighe> run(std::string_view text) {
    const std::vector<Campo>& fields = *s_.fields;
    // The values are views, so the record text must stay alive while the composition runs.
    values_ = records::fieldValues(text, fields.size());
    list_.emplace_back();
    for (size_t p = 0; p < layout_.items.size(); ++p) {
      const layout::Item& para = layout_.items[p];
      // Set on whatever row is last, which may be an empty one left by the previous paragraph; its
      // spacing and alignment are replaced here.
      current().spaceBefore = para.firstWord;
      current().alignment = para.byte184;
      if (!para.text.empty()) {
        RigaVisualizzazione& n = current();
        n.text = para.text.substr(0, kCaptionLimit);
        n.alignment = para.byte185;
        n.font = para.font;
        n.colour = static_cast<uint32_t>(para.colour);
        breakCurrent();
        RigaVisualizzazione& next = append(current().group + 1);
        next.spaceBefore = para.word186;
        next.alignment = para.byte184;
      }
      for (size_t k = 0; k < para.subItems.size(); ++k) {
        const int r = composeEntry(para.subItems[k], k + 1 < para.subItems.size());
        if (r < 0) return std::nullopt;
      }
      if (p + 1 < layout_.items.size()) {
        if (!current().text.empty()) {
          // The last row can be empty because later entries were skipped or the last value was
          // empty. It is then reused, and its group is raised only if the row before shares it. A
          // paragraph whose entries are all skipped thus leaves no blank line.
          append(current().group + 1);
        } else if (list_.size() > 1 && list_[list_.size() - 2].group == current().group) {
          ++current().group;
        }
      }
    }
    if (list_.size() > 1 && list_.back().text.empty()) list_.pop_back();
    // The list is moved out, so a Composer serves for one run only.
    return std::move(list_);
  }

 private:
  RigaVisualizzazione& current() { return list_.back(); }

  // A new node after the current one, in `group`, keeping the current alignment.
  RigaVisualizzazione& append(int32_t group) {
    RigaVisualizzazione n;
    n.alignment = current().alignment;
    n.group = group;
    list_.push_back(std::move(n));
    return list_.back();
  }

  // A new node in the next group that goes on with the current value's line.
  RigaVisualizzazione& nextLine() {
    // The current row is read in full before push_back, which may move it. The link key is not
    // copied, since each link line has its own.
    const RigaVisualizzazione& c = current();
    RigaVisualizzazione n;
    n.font = c.font;
    n.colour = c.colour;
    n.fieldCode = c.fieldCode;
    n.kind = c.kind;
    n.alignment = c.alignment;
    n.linkedDatabase = c.linkedDatabase;
    n.group = c.group + 1;
    list_.push_back(std::move(n));
    return list_.back();
  }

  void breakCurrent() { spezzaRigheLista(list_, list_.size() - 1, *s_.measurer, s_.width); }

  void report(const char* code, const std::string& insert = "") {
    if (s_.report) s_.report(code, insert);
  }

  // -1 the composition ends; 0 the entry was skipped; 1 composed.
  int composeEntry(const layout::SubItem& entry, bool more) {
    size_t index = 0;
    const Campo* field = findField(*s_.fields, entry.code, &index);
    if (!field) {
      report("Q059");
      return -1;
    }
    // Tested before the label is written, so a hidden field leaves no label or separator, and the
    // untouched row serves the next entry.
    if ((s_.mayShow && !s_.mayShow(*field)) || !campoInQuery(s_.queryFields, field->name)) return 0;
    if (!entry.firstText.empty()) {
      RigaVisualizzazione& n = current();
      n.text = entry.firstText.substr(0, kCaptionLimit);
      n.font = entry.firstFont;
      n.colour = static_cast<uint32_t>(entry.firstColour);
      breakCurrent();
      append(current().group);
    }
    RigaVisualizzazione& n = current();
    n.fieldCode = field->code;
    n.kind = field->type;
    n.font = entry.valueFont;
    n.colour = static_cast<uint32_t>(entry.valueColour);
    // Marks where the value begins. composeValue may add rows, so from there on the last row is
    // fetched through current() and not through n.
    const size_t first = list_.size() - 1;
    if (!composeValue(*field, values_[index])) return -1;
    // Runs before the separator is added, so the range given holds rows of the value alone.
    if (s_.markField && !s_.markField(list_, first, list_.size() - 1, *field)) return -1;
    if (list_.size() - 1 == first && current().text.empty()) {
      // An empty value shows nothing: the node takes the next text as plain
      // text, not as a value of this field (nor as a link to follow).
      RigaVisualizzazione& empty = current();
      empty.fieldCode.clear();
      empty.kind = 0;
      empty.linkedDatabase.clear();
      empty.linkKey.clear();
    }
    if (!entry.secondText.empty()) {
      RigaVisualizzazione& sep = append(current().group);
      sep.text = entry.secondText.substr(0, kCaptionLimit);
      sep.font = entry.secondFont;
      sep.colour = static_cast<uint32_t>(entry.secondColour);
      breakCurrent();
    }
    // Stays in the same group, so the next entry goes on along the line.
    if (more) append(current().group);
    return 1;
  }

  // One text per row of the value, each broken to the width.
  void rows(const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
      // The first text uses the row already waiting, after any label; each further one starts a
      // new line. With no texts the row is left as it was.
      if (i > 0) nextLine();
      current().text = texts[i];
      breakCurrent();
    }
  }

  bool citation(std::string_view key, std::string* out) {
    const citation::Problem p = citation::formattaEstremi(key, out);
    if (p == citation::Problem::none) return true;
    report(citation::messageCode(p));
    return false;
  }

  // False means failure only. An empty value returns true and leaves the row blank for
  // composeEntry to clean up.
  bool composeValue(const Campo& field, std::string_view value) {
    switch (field.type) {
      case 9:
      case 10:
      case 11:
      case 30:
        if (auto text = formattaData(value, field.type)) rows({*text});
        return true;
      case 18:
        if (!value.empty()) rows({formattaIntervallo(value)});
        return true;
      case 21:
        // Shows the field's own name whatever the value holds, even when it is empty.
        rows({field.name});
        return true;
      case 24:
        if (value.empty()) return true;
        // After a label in the same group, the document names start on a new line of their own.
        // They are set whole, without breaking to the width.
        if (list_.size() > 1 && list_[list_.size() - 2].group == current().group) ++current().group;
        {
          const std::vector<std::string> names = formattaDocumenti(value, field.length);
          for (size_t i = 0; i < names.size(); ++i) {
            if (i > 0) nextLine();
            current().text = names[i];
          }
        }
        return true;
      case 15:
        if (!value.empty()) rows({formattaImporto(value)});
        return true;
      case 22:
        if (!value.empty()) rows({formattaDecimale(value)});
        return true;
      case 13:
        return lawReferences(value);
      case 23:
        return normativeLinks(field, value);
      case 25:
      case 31: {
        std::string database;
        // Without a callback, or when it finds no entry, the switch is left and the value is shown
        // as plain text.
        const int found = s_.linkedDatabase ? s_.linkedDatabase(field, &database) : 0;
        if (found < 0) return false;
        if (found > 0) return dbLinkLines(database, value);
        break;
      }
      default:
        break;
    }
    rawValue(value);
    return true;
  }

  void rawValue(std::string_view value) {
    std::vector<std::string> texts;
    for (std::string_view line : lines(value)) {
      std::string t(line);
      // Tabs become single spaces before the row is measured.
      std::replace(t.begin(), t.end(), '\t', ' ');
      texts.push_back(std::move(t));
    }
    rows(texts);
  }

  bool lawReferences(std::string_view value) {
    if (value.empty()) return true;
    std::vector<std::string> texts;
    size_t at = 0;
    while (at < value.size()) {
      // Keys have a fixed length and may follow each other with or without line ends between them.
      // A remainder shorter than a key fails the whole record.
      if (value.size() - at < citation::kKeyLength) {
        report("Q091");
        return false;
      }
      std::string text;
      if (!citation(value.substr(at, citation::kKeyLength), &text)) return false;
      texts.push_back(std::move(text));
      at += citation::kKeyLength;
      while (at < value.size() && (value[at] == '\r' || value[at] == '\n')) ++at;
    }
    rows(texts);
    return true;
  }

  // One row per relation: the record's own relations, then those that other
  // records hold to this record's act.
  bool normativeLinks(const Campo& field, std::string_view value) {
    if (value.empty()) return true;
    const std::vector<std::string_view> found = items(value);
    std::vector<std::string> texts;
    // A leading space means that the record has no relations of its own, but the act's key further
    // on may still lead to passive ones.
    if (value[0] != ' ') {
      for (std::string_view item : found) {
        if (item.size() < citation::kKeyLength) {
          report("Q091");
          return false;
        }
        std::string text;
        if (!citation(item.substr(0, citation::kKeyLength), &text)) return false;
        // An item that ends before the relation mark is treated as having a blank one.
        const char digit = item.size() > citation::kRelationAt ? item[citation::kRelationAt] : ' ';
        texts.push_back(std::string(citation::relationWord(digit, false)) + text);
      }
    }
    if (value.size() >= citation::kOwnKeyAt + citation::kKeyLength && s_.passiveRelations) {
      const std::string_view own = value.substr(citation::kOwnKeyAt, citation::kKeyLength);
      // A blank key names no act, so the other records are not searched.
      if (own.find_first_not_of(' ') != std::string_view::npos) {
        const auto others = s_.passiveRelations(field, own);
        if (!others) return false;
        for (const std::string& item : *others) {
          // Short items from other records are passed over, while a short item in this record's
          // own value ends the composition.
          if (item.size() < citation::kItemLength) continue;
          std::string text;
          if (!citation(std::string_view(item).substr(citation::kOwnKeyAt, citation::kKeyLength), &text)) return false;
          texts.push_back(std::string(citation::relationWord(item[citation::kRelationAt], true)) + text);
        }
      }
    }
    rows(texts);
    return true;
  }

  bool dbLinkLines(const std::string& database, std::string_view value) {
    // Set before the loop, because nextLine copies it from row to row. If the value is empty,
    // composeEntry clears it again.
    current().linkedDatabase = database;
    if (value.empty()) return true;
    const std::vector<std::string_view> all = lines(value);
    for (size_t i = 0; i < all.size(); ++i) {
      if (i > 0) nextLine();
      current().text = std::string(all[i]);
      // The key is taken from the full line before breakCurrent can split the row.
      current().linkKey = std::string(all[i].substr(0, kLinkKeyLimit));
      breakCurrent();
    }
    return true;
  }

  const layout::LayoutEntry& layout_;
  const Sources& s_;
  std::vector<std::string_view> values_;
  ListaRighe list_;
};

}  // namespace

std::optional<ListaRighe> componiTestoRecord(std::string_view text, const layout::LayoutEntry& layout,
                                             const Sources& sources) {
  // Both are dereferenced later without a check. The callbacks may be empty, as each is tested
  // before its call.
  if (!sources.fields || !sources.measurer) return std::nullopt;
  return Composer(layout, sources).run(text);
}

std::optional<std::string> titoloRecord(std::string_view text, const layout::LayoutEntry& layout,
                                        const std::vector<Campo>& fields) {
  if (layout.fieldCode.empty() || layout.fieldCode == "0") return std::nullopt;
  size_t index = 0;
  if (!findField(fields, layout.fieldCode, &index)) return std::nullopt;
  const auto values = records::fieldValues(text, fields.size());
  // Returns a copy, so the title does not depend on the record text staying alive.
  return std::string(values[index].substr(0, kTitleLimit));
}

layout::LayoutEntry layoutInCharSet(layout::LayoutEntry layout, uint8_t charSet) {
  constexpr uint8_t kAnsi = 0, kDefault = 1, kGreek = 161;
  auto set = [charSet](layout::PackedFont& f) {
    // With `charSet` 161, a font of set 0 changes to 161 and one of set 2 stays as it is. The
    // layout is taken by value, so the caller's own is not changed.
    if (f.charSet == kAnsi || f.charSet == kDefault || f.charSet == kGreek) f.charSet = charSet;
  };
  set(layout.font);
  for (layout::Item& item : layout.items) {
    set(item.font);
    for (layout::SubItem& sub : item.subItems) {
      set(sub.firstFont);
      set(sub.valueFont);
      set(sub.secondFont);
    }
  }
  return layout;
}

}  // namespace tolmeris::display
