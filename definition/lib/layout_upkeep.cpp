/*
 * Rewrites a layout file in one pass: the head is copied, each named layout is parsed, handed to
 * the caller's edit and serialised again, and the whole result is built in memory before a work
 * file is opened. The functions that rename, remove or append a field change one parsed layout in
 * place, so each can serve as that edit once its codes are bound.
 */
#include "layout_upkeep.h"

#include <algorithm>

#include "tolmeris/byte_order.h"

namespace tolmeris::definer {

namespace {

constexpr size_t kLayoutLimit = 64u << 20;

// The font of the blank elements that end the chains in memory.
layout::PackedFont blankFont(int16_t height) {
  layout::PackedFont f = layout::defaultFont();
  f.height = height;
  return f;
}

}  // namespace

void renameLayoutCode(layout::LayoutEntry& entry, const std::string& oldCode, const std::string& newCode) {
  for (layout::Item& item : entry.items) {
    for (layout::SubItem& s : item.subItems) {
      if (s.code == oldCode) s.code = newCode;
    }
  }
}

void removeLayoutField(layout::LayoutEntry& entry, const std::string& code) {
  if (entry.fieldCode == code) entry.fieldCode.clear();
  for (layout::Item& item : entry.items) {
    std::erase_if(item.subItems, [&](const layout::SubItem& s) { return s.code == code; });
  }
  // This has to follow the loop, which is what empties the items; an item that had no fields to
  // begin with goes too.
  std::erase_if(entry.items, [](const layout::Item& item) { return item.subItems.empty(); });
}

void appendLayoutField(layout::LayoutEntry& entry, const std::string& code) {
  layout::Item item;
  item.font = blankFont(-17);
  layout::SubItem s;
  s.firstFont = blankFont(8);
  s.code = code;
  s.valueFont = blankFont(8);
  s.secondFont = blankFont(8);
  item.subItems.push_back(std::move(s));
  entry.items.push_back(std::move(item));
}

std::optional<std::string> rewriteLayouts(std::span<const uint8_t> file, LayoutFile kind, LayoutChange change,
                                          const std::function<void(layout::LayoutEntry&)>& apply) {
  if (file.size() < layout::kHeadSize) return std::nullopt;
  const int32_t defaultOffset = unpackLong(file.data() + layout::kDefaultEntryOffset);
  std::string out(reinterpret_cast<const char*>(file.data()), layout::kHeadSize);
  // The default layout is written straight after the head, wherever it lay before. When a user's
  // file drops a nameless default, this offset falls on the first layout that is kept, if there is
  // one.
  packLong(static_cast<int32_t>(layout::kHeadSize), out.data() + layout::kDefaultEntryOffset);

  auto changed = [&](std::span<const uint8_t> bytes) -> std::optional<std::string> {
    auto entry = layout::readEntry(bytes);
    if (!entry) return std::nullopt;
    apply(*entry);
    return layout::writeEntry(*entry);
  };
  auto defaultBytes = layout::entryBytes(file, defaultOffset);
  if (!defaultBytes) return std::nullopt;
  // Byte 4 of an entry is taken as the start of its name, so zero marks a layout without one.
  if ((*defaultBytes)[4] == 0) {
    if (kind == LayoutFile::database || change == LayoutChange::rename) return std::nullopt;
  } else {
    auto entry = changed(*defaultBytes);
    if (!entry) return std::nullopt;
    out += *entry;
  }
  for (size_t at = layout::kHeadSize; at < file.size();) {
    // The offset parameter is 32 bits wide: a position beyond INT32_MAX is clamped rather than
    // wrapped to a negative offset.
    auto bytes = layout::entryBytes(file, static_cast<int32_t>(std::min<size_t>(at, INT32_MAX)));
    if (!bytes) return std::nullopt;
    // The default is already in the output, so copying it here would double it. A skipped entry
    // still advances the walk by its own size.
    if (at != static_cast<size_t>(defaultOffset) && (*bytes)[4] != 0) {
      auto entry = changed(*bytes);
      if (!entry) return std::nullopt;
      out += *entry;
    }
    at += bytes->size();
  }
  return out;
}

int rewriteLayoutFile(FileSystem& fs, const std::string& source, const std::string& work, LayoutFile kind,
                      LayoutChange change, const std::function<void(layout::LayoutEntry&)>& apply, MessageSink& sink) {
  // No work copy is created here although the result is 1, so the code that installs the copies
  // must allow for its absence.
  if (kind == LayoutFile::user && !fs.exists(source)) return 1;
  std::string bytes;
  if (!readWholeFile(fs, source, &bytes, kLayoutLimit)) {
    sink.show("F002", source);
    return -1;
  }
  auto rewritten = rewriteLayouts(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), kind, change, apply);
  if (!rewritten) return -1;
  // Opened only once the rewrite has succeeded, so a damaged source leaves the work path
  // untouched; createAlways discards the content of an earlier attempt.
  auto file = fs.open(work, OpenMode::createAlways, Share::none);
  if (!file || !file->write(0, rewritten->data(), rewritten->size()) || !file->flush()) {
    sink.show("F002", work);
    return -1;
  }
  return 1;
}

}  // namespace tolmeris::definer
