/*
 * Keeps a layout under edit behind two cursors, one over the stored paragraphs and one over a
 * working copy of the current paragraph's entries. A change of paragraph goes through load, which
 * refills the working copy and the public font and alignment members and ends in show, which
 * places the entry cursor. Entry edits touch only working_; saving or inserting a paragraph turns
 * it back into a stored item. The functions at the end use none of this state: they compose a
 * sample record through a layout, with invented values by field type.
 */
#include "layout_editor.h"

#include <algorithm>

#include "tolmeris/field_types.h"

namespace tolmeris::display {

namespace {

constexpr size_t kTextLimit = 128;
constexpr size_t kSampleLimit = 350;

std::string cut(const std::string& text) {
  // The limit counts bytes; a shorter text comes back whole.
  return text.substr(0, kTextLimit);
}

}  // namespace

bool campoInEditor(const Campo& field) {
  return field.type != kImage && field.type != kAutomaticCode;
}

std::string senzaSegni(std::string_view shown) {
  // "Name **" loses both marks and then the space, giving "Name". Without a space before the
  // marks, as in "C*", the stars belong to the name and the else branch restores the full length.
  size_t end = shown.size();
  while (end > 0 && shown[end - 1] == '*') --end;
  if (end < shown.size() && end > 0 && shown[end - 1] == ' ') --end;
  else end = shown.size();
  return std::string(shown.substr(0, end));
}

std::optional<EditorLayout> EditorLayout::apri(layout::LayoutEntry layout, std::vector<Campo> fields, int language) {
  EditorLayout editor(std::move(layout), std::move(fields), language);
  // The check goes by code and ignores the field's type, so a layout that uses image or
  // automatic-code fields still opens.
  for (const layout::Item& item : editor.layout_.items) {
    for (const layout::SubItem& s : item.subItems) {
      if (!editor.byCode(s.code)) return std::nullopt;
    }
  }
  return editor;
}

EditorLayout::EditorLayout(layout::LayoutEntry layout, std::vector<Campo> fields, int language)
    : layout_(std::move(layout)), fields_(std::move(fields)), language_(language) {
  load(0);
}

const Campo* EditorLayout::byName(const std::string& name) const {
  for (const Campo& f : fields_) {
    // A field the editor does not offer is passed over even when its name matches, so the search
    // goes on to an offered one of the same name.
    if (f.name == name && campoInEditor(f)) return &f;
  }
  return nullptr;
}

const Campo* EditorLayout::byCode(const std::string& code) const {
  for (const Campo& f : fields_) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

int EditorLayout::usi(const std::string& code) const {
  int n = 0;
  // If the stored paragraph uses a field twice and one of these entries was just deleted in the
  // working copy, the count is 1. On the blank paragraph no index matches paragraph_, so all
  // stored ones count.
  for (size_t p = 0; p < layout_.items.size(); ++p) {
    if (p == paragraph_) continue;  // counted in its working form below
    for (const layout::SubItem& s : layout_.items[p].subItems) n += s.code == code;
  }
  // The test for an empty code keeps the closing blank entry out of the count.
  for (const layout::SubItem& s : working_) n += !s.code.empty() && s.code == code;
  return n;
}

std::vector<std::string> EditorLayout::elencoCampi() const {
  std::vector<std::string> out;
  for (const Campo& f : fields_) {
    if (!campoInEditor(f)) continue;
    const int n = usi(f.code);
    out.push_back(n > 0 ? f.name + " " + std::string(static_cast<size_t>(n), '*') : f.name);
  }
  return out;
}

layout::SubItem EditorLayout::blankEntry() const {
  layout::SubItem s;
  s.firstFont = s.valueFont = s.secondFont = layout::defaultFont(language_);
  return s;
}

layout::Item EditorLayout::paragrafoMostrato() const {
  if (paragraph_ < layout_.items.size()) return layout_.items[paragraph_];
  layout::Item blank;
  blank.font = layout::defaultFont(language_);
  return blank;
}

void EditorLayout::load(size_t paragraph) {
  // An index past the end lands on the blank paragraph, so callers may pass paragraph_ + 1 freely.
  paragraph_ = std::min(paragraph, layout_.items.size());
  const layout::Item shown = paragrafoMostrato();
  header = {shown.font, shown.colour};
  fieldAlignment = shown.byte184;
  headerAlignment = shown.byte185;
  working_ = shown.subItems;
  // The blank entry must be in place before show runs: show, voci and paragraphFromForm all
  // subtract one from the size of working_.
  working_.push_back(blankEntry());
  show(0);
}

void EditorLayout::show(size_t entry) {
  // Overwrites the label, value and separator fonts, so font changes not yet saved into an entry
  // are lost here.
  entry_ = std::min(entry, working_.size() - 1);
  const layout::SubItem& s = working_[entry_];
  label = {s.firstFont, s.firstColour};
  value = {s.valueFont, s.valueColour};
  separator = {s.secondFont, s.secondColour};
}

std::string EditorLayout::campoVoce() const {
  // Looks up by code, not by name, so an entry on a field missing from the list still shows its
  // name.
  const Campo* f = byCode(working_[entry_].code);
  return f && !working_[entry_].code.empty() ? f->name : "";
}

std::optional<layout::SubItem> EditorLayout::fromForm(const VoceForm& form) const {
  // The marks come off first because elencoCampi adds them to the names. An image or
  // automatic-code field is refused like an empty choice.
  const Campo* f = byName(senzaSegni(form.field));
  if (!f) return std::nullopt;
  layout::SubItem s;
  s.code = f->code;
  s.firstText = cut(form.label);
  s.secondText = cut(form.separator);
  // The fonts come from the public members, not from the form, so they must hold the dialog's
  // current choice when this runs.
  s.firstFont = label.font;
  s.firstColour = label.colour;
  s.valueFont = value.font;
  s.valueColour = value.colour;
  s.secondFont = separator.font;
  s.secondColour = separator.colour;
  return s;
}

Esito EditorLayout::salvaVoce(const VoceForm& form) {
  const auto entry = fromForm(form);
  if (!entry) return Esito::noField;
  // Must be read before the push_back below, which makes the saved entry no longer the last one.
  const bool wasBlank = voceVuota();
  working_[entry_] = *entry;
  if (wasBlank) {
    // The new blank entry keeps the fonts just used.
    layout::SubItem blank = *entry;
    blank.code.clear();
    blank.firstText.clear();
    blank.secondText.clear();
    working_.push_back(blank);
  }
  // Steps on to the following entry, or to the blank one. With two entries and the cursor on the
  // blank at 2, the save makes three and shows the new blank at 3.
  show(entry_ + 1);
  return Esito::done;
}

Esito EditorLayout::nuovaVoce(const VoceForm& form) {
  if (voceVuota()) return Esito::beep;
  const auto entry = fromForm(form);
  if (!entry) return Esito::noField;
  // Inserts before the current entry. The index stays the same and now means the new entry, while
  // the old one moves one place on unchanged.
  working_.insert(working_.begin() + static_cast<std::ptrdiff_t>(entry_), *entry);
  show(entry_);
  return Esito::done;
}

Esito EditorLayout::eliminaVoce() {
  if (voceVuota()) return Esito::beep;
  working_.erase(working_.begin() + static_cast<std::ptrdiff_t>(entry_));
  // Shows the entry before the deleted one; after deleting the first, index 0 holds its follower
  // or the blank entry.
  show(entry_ > 0 ? entry_ - 1 : 0);
  return Esito::done;
}

Esito EditorLayout::eliminaTutteVoci() {
  // The stored paragraph keeps its entries until it is saved, and salvaParagrafo refuses that
  // while no entry has been added.
  working_.assign(1, blankEntry());
  show(0);
  return Esito::done;
}

namespace {

// The index a move goes to among `count` + 1 places (the last the blank
// one), or nullopt when there is none that way.
std::optional<size_t> moved(size_t at, size_t count, Verso verso) {
  switch (verso) {
    case Verso::previous:
      if (at == 0) return std::nullopt;
      return at - 1;
    case Verso::next:
      // `count` is the blank place's own index: with 3 elements, next goes from 2 to 3 and stops
      // there.
      if (at >= count) return std::nullopt;
      return at + 1;
    case Verso::first:
      return 0;
    case Verso::last:
      return count;
  }
  return std::nullopt;
}

}  // namespace

Esito EditorLayout::muoviVoce(Verso verso) {
  const auto to = moved(entry_, voci(), verso);
  if (!to) return Esito::beep;
  show(*to);
  return Esito::done;
}

layout::Item EditorLayout::paragraphFromForm(const ParagrafoForm& form) const {
  layout::Item item;
  // The spacing is stored in 16 bits, so -5 becomes 0 and 70000 becomes 65535 instead of wrapping
  // round.
  item.firstWord = static_cast<uint16_t>(std::clamp<int32_t>(form.before, 0, 0xFFFF));
  item.word186 = static_cast<uint16_t>(std::clamp<int32_t>(form.after, 0, 0xFFFF));
  item.text = cut(form.header);
  item.font = header.font;
  item.colour = header.colour;
  item.byte184 = fieldAlignment;
  item.byte185 = headerAlignment;
  // Leaves out the last element, the blank entry, which must not reach the layout.
  item.subItems.assign(working_.begin(), working_.end() - 1);
  return item;
}

Esito EditorLayout::salvaParagrafo(const ParagrafoForm& form) {
  if (working_.front().code.empty()) {
    show(0);
    return Esito::noFirstField;
  }
  // Built before load, which replaces the working entries, fonts and alignments it is made from.
  const layout::Item item = paragraphFromForm(form);
  if (paragrafoVuoto())
    layout_.items.push_back(item);
  else
    layout_.items[paragraph_] = item;
  load(paragraph_ + 1);
  return Esito::done;
}

Esito EditorLayout::nuovoParagrafo(const ParagrafoForm& form) {
  if (paragrafoVuoto()) return Esito::beep;
  // The form and the working entries go into the new paragraph, placed before the current one,
  // which keeps its stored content and moves one place on.
  layout_.items.insert(layout_.items.begin() + static_cast<std::ptrdiff_t>(paragraph_), paragraphFromForm(form));
  load(paragraph_);
  return Esito::done;
}

Esito EditorLayout::eliminaParagrafo() {
  if (paragrafoVuoto()) return Esito::beep;
  layout_.items.erase(layout_.items.begin() + static_cast<std::ptrdiff_t>(paragraph_));
  load(paragraph_ > 0 ? paragraph_ - 1 : 0);
  return Esito::done;
}

Esito EditorLayout::eliminaTuttiParagrafi() {
  layout_.items.clear();
  load(0);
  return Esito::done;
}

Esito EditorLayout::muoviParagrafo(Verso verso) {
  const auto to = moved(paragraph_, paragrafi(), verso);
  if (!to) return Esito::beep;
  // Reloads even when the target is the current paragraph, so "first" on paragraph 0 also drops
  // the working copy.
  load(*to);
  return Esito::done;
}

// ---- The sample record

std::string testoDiProva(std::string_view unit) {
  std::string out;
  // An empty unit would never lengthen the text and the loop would not end. A unit of 10
  // characters stops at 340, since 350 is no longer below the limit; a unit of 350 or more gives
  // an empty text.
  if (unit.empty()) return out;
  while (out.size() + unit.size() < kSampleLimit) out += unit;
  return out;
}

std::string valoreDiProva(const Campo& field, const TestiBozza& texts) {
  switch (field.type) {
    case kFullText:
    case kTextFile:
    case kFullTextNotIndexed:
      return texts.fullText;
    case kStructure:
      return texts.structure;
    case kOleObject:
      return texts.ole;
    case 9:
    case 11:
    case kImage:
    case kAutomaticCode:
      return "";
    default:
      break;
  }
  // A length of zero or less must stop here, because the cast to size_t below would turn a
  // negative one into a huge count.
  if (field.type > kDbLinkSpan || field.length <= 0) return "";
  const std::string sample = testoDiProva(texts.sample);
  return sample.substr(0, std::min(static_cast<size_t>(field.length), sample.size()));
}

std::optional<ListaRighe> componiBozza(const layout::LayoutEntry& layout, const std::vector<Campo>& fields,
                                       const TestiBozza& texts, Measurer& measurer, int32_t width, bool printed,
                                       const std::function<void(const char*)>& report) {
  // Starts with one row, since every step writes into list.back(). Growing the list may move its
  // rows, so the last row is fetched anew after each append or break.
  ListaRighe list(1);
  auto breakLast = [&] {
    if (printed)
      spezzaRigheStampa(list, list.size() - 1, measurer, width);
    else
      spezzaRigheLista(list, list.size() - 1, measurer, width);
  };
  auto append = [&](int32_t group) -> RigaVisualizzazione& {
    RigaVisualizzazione n;
    n.alignment = list.back().alignment;
    n.group = group;
    list.push_back(std::move(n));
    return list.back();
  };
  auto text = [&](const std::string& t, const layout::PackedFont& font, int32_t colour) {
    RigaVisualizzazione& n = list.back();
    // Cut here too, because the layout's texts need not have passed through the editor's own cut.
    n.text = t.substr(0, kTextLimit);
    n.font = font;
    n.colour = static_cast<uint32_t>(colour);
    breakLast();
  };
  for (size_t p = 0; p < layout.items.size(); ++p) {
    const layout::Item& para = layout.items[p];
    list.back().spaceBefore = para.firstWord;
    list.back().alignment = para.byte184;
    if (!para.text.empty()) {
      list.back().alignment = para.byte185;
      text(para.text, para.font, para.colour);
      // The header takes the paragraph's leading space and its own alignment. The entries start in
      // the next group, with the space after the header and the field alignment.
      RigaVisualizzazione& next = append(list.back().group + 1);
      next.spaceBefore = para.word186;
      next.alignment = para.byte184;
    }
    for (size_t k = 0; k < para.subItems.size(); ++k) {
      const layout::SubItem& entry = para.subItems[k];
      const Campo* field = nullptr;
      for (const Campo& f : fields) {
        if (f.code == entry.code) field = &f;
      }
      if (!field) {
        if (report) report("Q059");
        return std::nullopt;
      }
      if (!entry.firstText.empty()) {
        text(entry.firstText, entry.firstFont, entry.firstColour);
        append(list.back().group);
      }
      RigaVisualizzazione& v = list.back();
      v.fieldCode = field->code;
      v.kind = field->type;
      v.font = entry.valueFont;
      v.colour = static_cast<uint32_t>(entry.valueColour);
      v.text = valoreDiProva(*field, texts);
      breakLast();
      if (!entry.secondText.empty()) {
        append(list.back().group);
        text(entry.secondText, entry.secondFont, entry.secondColour);
      }
      // Entries of one paragraph share a group; only a header or a new paragraph raises it.
      if (k + 1 < para.subItems.size()) append(list.back().group);
    }
    if (p + 1 < layout.items.size()) append(list.back().group + 1);
  }
  // Drops the last row when its value came out empty, but keeps a sole row so that the list is
  // never empty.
  if (list.size() > 1 && list.back().text.empty()) list.pop_back();
  return list;
}

}  // namespace tolmeris::display
