/*
 * Resolves query codes to fields and opens stored files by the route their stamp and the settings
 * allow.
 */
#include "engine_context.h"

namespace tolmeris::query::engine {

const definition::FieldEntry* EngineContext::findCode(std::string_view code, int* fieldOut, int* subFieldOut,
                                                      const definition::FieldEntry** ownerOut) const {
  int fieldSlot = 0, subSlot = 0;
  const definition::FieldEntry* ownerSlot = nullptr;
  int* field = fieldOut ? fieldOut : &fieldSlot;
  int* subField = subFieldOut ? subFieldOut : &subSlot;
  const definition::FieldEntry** owner = ownerOut ? ownerOut : &ownerSlot;
  for (const auto& f : *settings.fields) {
    if (f.code == code) {
      *field = f.number;
      *subField = 0;
      *owner = &f;
      return &f;
    }
  }
  // Sub-fields come second, so a field's own code wins over an equal sub-field code anywhere;
  // places count from 1, since 0 means the field itself.
  for (const auto& f : *settings.fields) {
    for (size_t m = 0; m < f.subFields.size(); ++m) {
      if (f.subFields[m].code == code) {
        *field = f.number;
        *subField = static_cast<int>(m + 1);
        *owner = &f;
        return &f.subFields[m];
      }
    }
  }
  // The caller's out parameters are left untouched here.
  return nullptr;
}

std::unique_ptr<File> EngineContext::openStored(const std::string& file, const FileStamp* stamp, KeptFile** kept) {
  if (kept) *kept = nullptr;
  if (stamp && settings.keepReads) {
    // Relies on settings.cache being set, as it is whenever keptStamp gave the stamp. The result
    // is never null, even for a file that cannot be opened.
    auto through = std::make_unique<KeptFile>(fs, file, *stamp, settings.cache->impl());
    if (kept) *kept = through.get();
    return through;
  }
  auto opened = fs.open(file, OpenMode::read, Share::readWrite, nullptr);
  if (stamp && opened) return std::make_unique<SizedFile>(std::move(opened), stamp->size);
  return opened;
}

}  // namespace tolmeris::query::engine
