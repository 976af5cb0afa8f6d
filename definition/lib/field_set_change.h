// The rules of deleting a field from a database that may hold records, or
// inserting one before or after a chosen field: the field list changed
// (the other fields keep their numbers), the refusals, a value taken out of
// or added to a record text, and the entry form's items of the field.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "field_list.h"
#include "tolmeris/definition_file.h"

namespace tolmeris::definer::modify {

// ---- Record texts ----

// A record text of `fields` values without value `index` (from its offset to
// its "~" inclusive) and without its offset slot; the later offsets move
// back by the value's length. nullopt when the text is damaged: its offset
// table does not fit, an offset runs backwards or past the text, or the
// value does not end with "~".
std::optional<std::string> removeFieldValue(std::string_view text, size_t fields, size_t index);

// A record text of `fields` values with an empty value ("~") and a new
// offset slot at `position` (0 .. fields; `fields`: after the last value);
// the later offsets move on by 1. nullopt when the offset table does not
// fit or an offset runs backwards or past the text.
std::optional<std::string> insertEmptyValue(std::string_view text, size_t fields, size_t position);

// ---- The field list ----

// The place of the field named `name` among the fields, or nullopt.
std::optional<size_t> fieldNamed(const FieldList& list, const std::string& name);

// Whether the field named `name` is the database's only field (deleting it
// deletes the database).
bool onlyField(const FieldList& list, const std::string& name);

// "A075" before the field is shown: no other field has a name and a type
// that keeps an index (3, 5, 12, 16, 17 and 24 do not count).
bool deletionLeavesNoIndex(const FieldList& list, const std::string& name);

// "A075" once the field is gone: every remaining field is of type 3, 5, 12
// or 17.
bool nothingIndexedAfterDeletion(const FieldList& list);

// The list without the field named `name`: its autonumber entry goes, and
// so does every condition of another field that names its code; the other
// fields keep their numbers. nullopt when no field has that name.
std::optional<FieldList> listWithout(const FieldList& list, const std::string& name);

// The number of a new field: the highest in the list plus 1.
int newFieldNumber(const FieldList& list);

// The list with `field` linked before (or after) the field named `anchor`.
// nullopt when no field has that name.
std::optional<FieldList> listWith(const FieldList& list, const std::string& anchor, bool after, FieldDef field);

// At most this many fields; one more is refused with "S090".
inline constexpr size_t kMaxFields = 256;

// ---- The entry form of the definition ----

// The form without the caption and value items of the field named `name`.
void dropFormItems(definition::FormLayout& form, const std::string& name);

// The form with the items of the field named `oldName` given its new name,
// and its value item its new type.
void renameFormItems(definition::FormLayout& form, const std::string& oldName, const std::string& newName,
                     int newType);

// The form with a caption and a value item for `field` on a row of their own
// under the lowest item (an automatic code has none): identifiers one and
// two above the highest in use, the value sized by its type; the form's
// height follows, never above 350 unless it was already.
void addFormItems(definition::FormLayout& form, const definition::FieldEntry& field, int textWidth);

}  // namespace tolmeris::definer::modify
