// The layout editor's model: a layout edited paragraph by paragraph and,
// within the current paragraph, field entry by field entry on a working copy
// of its entries. The working copy reaches the layout only when the paragraph
// is saved or a new paragraph is made from it; moving to another paragraph
// drops it.
//
// The layout's paragraphs are followed by one blank paragraph (index
// paragraphCount()), and the working entries by one blank entry: both are
// insertion points, never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_composition.h"
#include "tolmeris/layout_file.h"

namespace tolmeris::display {

// A font of the layout with its colour.
struct FontColore {
  layout::PackedFont font;
  int32_t colour = 0;
};

// What the dialog shows of an entry besides its fonts.
struct VoceForm {
  std::string label;
  std::string separator;
  std::string field;  // the chosen field's name (marks stripped), empty when none is chosen
};

// What the dialog shows of a paragraph besides its fonts and alignments.
struct ParagrafoForm {
  std::string header;
  int32_t before = 0;  // points
  int32_t after = 0;   // points
};

enum class Esito {
  done,
  beep,          // nothing to do here (a blank element, no element that way)
  noField,       // a field entry without a chosen field ("A077")
  noFirstField,  // a paragraph whose first entry names no field ("Q077")
};

enum class Verso { previous, next, first, last };

// The fields the editor offers: every field but images and automatic codes.
bool campoInEditor(const Campo& field);

// A field list's text without its marks (" *", " **", ...).
std::string senzaSegni(std::string_view shown);

class EditorLayout {
 public:
  // nullopt when an entry of the layout names a field that the table lacks.
  static std::optional<EditorLayout> apri(layout::LayoutEntry layout, std::vector<Campo> fields, int language);

  const layout::LayoutEntry& layout() const { return layout_; }

  // The field list: each offered field's name, with " *" for one use and one
  // more "*" for each further use in the layout (the current paragraph
  // counted in its working form).
  std::vector<std::string> elencoCampi() const;
  int usi(const std::string& code) const;

  // ---- Paragraphs
  size_t paragrafo() const { return paragraph_; }  // 0-based; paragraphCount() is the blank one
  size_t paragrafi() const { return layout_.items.size(); }
  bool paragrafoVuoto() const { return paragraph_ == layout_.items.size(); }
  // The current paragraph as stored (the blank one: empty, default font).
  layout::Item paragrafoMostrato() const;

  Esito salvaParagrafo(const ParagrafoForm& form);
  Esito nuovoParagrafo(const ParagrafoForm& form);
  Esito eliminaParagrafo();
  Esito eliminaTuttiParagrafi();
  Esito muoviParagrafo(Verso verso);

  // ---- Entries of the working copy
  size_t voce() const { return entry_; }  // 0-based; voci() is the blank one
  size_t voci() const { return working_.size() - 1; }
  bool voceVuota() const { return entry_ + 1 == working_.size(); }
  const layout::SubItem& voceCorrente() const { return working_[entry_]; }
  // The name of the current entry's field ("" for the blank entry).
  std::string campoVoce() const;

  Esito salvaVoce(const VoceForm& form);
  Esito nuovaVoce(const VoceForm& form);
  Esito eliminaVoce();
  Esito eliminaTutteVoci();
  Esito muoviVoce(Verso verso);

  // The working state's fonts and alignments; the dialog's font and
  // alignment buttons change them, loading an entry or paragraph sets them.
  FontColore header, value, label, separator;
  uint8_t fieldAlignment = 0, headerAlignment = 0;

 private:
  EditorLayout(layout::LayoutEntry layout, std::vector<Campo> fields, int language);
  void load(size_t paragraph);
  void show(size_t entry);
  layout::SubItem blankEntry() const;
  const Campo* byName(const std::string& name) const;
  const Campo* byCode(const std::string& code) const;
  std::optional<layout::SubItem> fromForm(const VoceForm& form) const;
  layout::Item paragraphFromForm(const ParagrafoForm& form) const;

  layout::LayoutEntry layout_;
  std::vector<Campo> fields_;
  int language_ = 0;
  size_t paragraph_ = 0;
  std::vector<layout::SubItem> working_;  // ends with the blank entry
  size_t entry_ = 0;
};

// ---- The sample record of the preview and the printed sample

struct TestiBozza {
  std::string sample;      // repeated to make the values of most types
  std::string fullText;    // full-text and text-file fields
  std::string structure;   // structure fields
  std::string ole;         // OLE fields
};

// `unit` repeated as long as the result stays below 350 characters.
std::string testoDiProva(std::string_view unit);

// The sample value of a field by its type: full texts and text files the
// full text, structures and OLE fields their words; types 9 and 11, images,
// automatic codes and types above 31 nothing; any other type the first
// `length` characters of the repeated sample text.
std::string valoreDiProva(const Campo& field, const TestiBozza& texts);

// The sample record composed through the layout: header lines, labels,
// sample values and separators with their fonts, colours, alignments and
// spacing, rows broken to `width` (the screen's rule, or the paper's when
// `printed`). nullopt after "Q059" (a field the table lacks) through
// `report`.
std::optional<ListaRighe> componiBozza(const layout::LayoutEntry& layout, const std::vector<Campo>& fields,
                                       const TestiBozza& texts, Measurer& measurer, int32_t width, bool printed,
                                       const std::function<void(const char*)>& report);

}  // namespace tolmeris::display
