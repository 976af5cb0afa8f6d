/*
 * Does the work behind a designer of entry forms: loads a definition's layout into slots, finds
 * and moves boxes, and writes the layout back. A slot keeps its position twice, as x, y, width and
 * height and as `box`, and placeAt keeps the two in step; a drag shifts a third rectangle,
 * `moving`, alone. To save, posizioniDaSalvare checks and shifts the boxes, ordinaCaselle sorts
 * and numbers them, layoutBytes packs them, and replaceLayout splices the bytes into the
 * definition read under an update session.
 */
#include "form_designer.h"

#include <algorithm>
#include <cctype>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"

namespace tolmeris::entry::designer {

namespace {

constexpr size_t kSlotName = 30;
// A handle is 6 pixels; the middle ones reach 3 either side of the centre.
constexpr int kHandle = 6;
constexpr int kHalfHandle = 3;
// A drag keeps boxes this far from the surface's left, right and bottom edges.
constexpr int kEdge = 2;
constexpr int kNarrowest = 10;

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool isSelected(const std::vector<bool>& selected, size_t i) { return i < selected.size() && selected[i]; }

bool inRange(int v, int low, int high) { return v >= low && v <= high; }

std::string trimmed(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

Rect boxOf(int x, int y, int width, int height, int type) {
  // For a link the box also covers its list button, which `width` leaves out; placeAt takes the
  // button off again when it goes from box to width.
  return {x, y, x + width + (type == kNormativeLink ? kListButton : 0), y + height};
}

void placeAt(DesignSlot& slot, const Rect& box) {
  slot.box = box;
  slot.x = box.left;
  slot.y = box.top;
  slot.width = box.right - box.left - (slot.type == kNormativeLink ? kListButton : 0);
  slot.height = box.bottom - box.top;
}

void placeAt(DesignSlot& slot, int x, int y, int width, int height) {
  slot.x = x;
  slot.y = y;
  slot.width = width;
  slot.height = height;
  slot.box = boxOf(x, y, width, height, slot.type);
}

Design caricaCaselle(std::span<const uint8_t> file) {
  Design design;
  const definition::ReadResult read = definition::readDefinition(file, true);
  if (!read.definition || !read.definition->layout || read.definition->layout->items.size() > kMaxSlots) {
    design.error = "F003";
    return design;
  }
  const definition::Definition& d = *read.definition;
  const definition::FormLayout& layout = *d.layout;
  design.place = {layout.left, layout.top, layout.width, layout.height};
  design.font = layout.font;
  design.colour = static_cast<uint32_t>(layout.background);
  design.databaseName = d.databaseName();
  for (const definition::FormItem& item : layout.items) {
    DesignSlot slot;
    slot.name = trimmed(item.name);
    slot.controlId = item.id;
    slot.type = item.kind;
    if (slot.type != kCaptionSlot) {
      for (const definition::FieldEntry& f : d.fields) {
        // The first field with the slot's name gives length and number; without one the slot keeps
        // its defaults.
        if (f.name != slot.name) continue;
        slot.length = f.length;
        slot.fieldNumber = f.number;
        break;
      }
    }
    placeAt(slot, item.left, item.top, item.width, item.height);
    design.slots.push_back(std::move(slot));
  }
  return design;
}

// Handles lie outside the box and their ranges include both ends. For a box from (100,100) to
// (200,140) the centre is at y 120, so code 312 answers for x 200-206 and y 117-123. On a very
// small box a corner handle wins over a middle one it overlaps, as corners are tried first.
int trovaManiglia(std::span<const DesignSlot> slots, const std::vector<bool>& selected, int x, int y) {
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!isSelected(selected, i)) continue;
    const Rect& r = slots[i].box;
    const int cx = r.left + (r.right - r.left) / 2;
    const int cy = r.top + (r.bottom - r.top) / 2;
    struct Handle {
      int code, x0, x1, y0, y1;
    };
    const Handle handles[] = {
        {307, r.left - kHandle, r.left, r.top - kHandle, r.top},
        {308, r.right, r.right + kHandle, r.top - kHandle, r.top},
        {309, r.right, r.right + kHandle, r.bottom, r.bottom + kHandle},
        {310, r.left - kHandle, r.left, r.bottom, r.bottom + kHandle},
        {311, cx - kHalfHandle, cx + kHalfHandle, r.top - kHandle, r.top},
        {312, r.right, r.right + kHandle, cy - kHalfHandle, cy + kHalfHandle},
        {313, cx - kHalfHandle, cx + kHalfHandle, r.bottom, r.bottom + kHandle},
        {314, r.left - kHandle, r.left, cy - kHalfHandle, cy + kHalfHandle},
    };
    for (const Handle& h : handles) {
      if (inRange(x, h.x0, h.x1) && inRange(y, h.y0, h.y1)) return h.code;
    }
  }
  return 0;
}

int trovaCasella(std::span<const DesignSlot> slots, int x, int y) {
  for (size_t i = 0; i < slots.size(); ++i) {
    const Rect& r = slots[i].box;
    // Left and top belong to the box, right and bottom do not, so two boxes that touch share no
    // pixel; where boxes overlap, the lower index wins.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

void allineaCaselle(std::span<DesignSlot> slots, const std::vector<bool>& selected, int command) {
  if (command < 239 || command > 242) return;
  // How far each box reaches in the command's direction (greater is further).
  auto reach = [command](const DesignSlot& s) {
    switch (command) {
      // Negated, so that the leftmost box has the greatest reach and one comparison serves all
      // four commands.
      case 239: return -s.x;
      case 240: return s.x + s.width;
      case 241: return -s.y;
      default: return s.y + s.height;
    }
  };
  int reference = -1;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (isSelected(selected, i) && (reference < 0 || reach(slots[i]) > reach(slots[static_cast<size_t>(reference)])))
      reference = static_cast<int>(i);
  }
  if (reference < 0) return;
  const DesignSlot ref = slots[static_cast<size_t>(reference)];
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!isSelected(selected, i)) continue;
    DesignSlot& s = slots[i];
    int x = s.x, y = s.y;
    switch (command) {
      case 239: x = ref.x; break;
      // Right edges meet: a reference at x 50 with width 100 ends at 150, so a box of width 30
      // goes to 120. A link's list button is not part of the width and lies beyond that edge.
      case 240: x = ref.x + ref.width - s.width; break;
      case 241: y = ref.y; break;
      default: y = ref.y + ref.height - s.height; break;
    }
    placeAt(s, x, y, s.width, s.height);
  }
}

int rangeAfterResize(std::span<DesignSlot> slots, int client, int scroll, bool* shifted) {
  *shifted = false;
  if (slots.empty()) return 0;
  int lowest = slots[0].y + slots[0].height, highest = slots[0].y;
  for (const DesignSlot& s : slots) {
    lowest = std::max(lowest, s.y + s.height);
    highest = std::min(highest, s.y);
  }
  // The extent has 20 pixels below the lowest box and, when the highest lies above 10, what it
  // lacks to 10. Lowest 380 and highest 4 make 380 + 20 + 6 = 406; a client height of 300 then
  // gives a range of 106.
  const int extent = lowest + 20 + (highest <= 10 ? 10 - highest : 0);
  if (extent >= client) return extent - client;
  // Everything fits, so no scroll range is left: a scrolled surface gets its boxes moved until the
  // highest stands at 10, or some could stay out of reach.
  if (scroll > 0 && highest != 10) {
    for (DesignSlot& s : slots) placeAt(s, s.x, s.y + 10 - highest, s.width, s.height);
    *shifted = true;
  }
  return 0;
}

bool applicaDimensioni(const Rect& band, Rect* box) {
  if (band.left < 1 || band.top < 1 || band.right < 1 || band.bottom < 1) return false;
  // A band dragged past its opposite edge arrives reversed: left 120 and right 90 become 90 and
  // 120. A refusal leaves `*box` untouched.
  const Rect ordered{std::min(band.left, band.right), std::min(band.top, band.bottom),
                     std::max(band.left, band.right), std::max(band.top, band.bottom)};
  if (ordered.right - ordered.left < kNarrowest) return false;
  *box = ordered;
  return true;
}

bool spostaGruppo(std::span<DesignSlot> slots, const std::vector<bool>& selected, int dx, int dy, int width,
                  int height) {
  bool any = false;
  Rect bounds;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!isSelected(selected, i)) continue;
    const Rect& m = slots[i].moving;
    // The bounds start from the first selected box, because a rectangle of zeros would stretch
    // them to the origin.
    if (!any) {
      bounds = m;
      any = true;
      continue;
    }
    bounds = {std::min(bounds.left, m.left), std::min(bounds.top, m.top), std::max(bounds.right, m.right),
              std::max(bounds.bottom, m.bottom)};
  }
  // The group moves whole or not at all, tested by its common bounds. At width 600 a right edge of
  // 590 may move by 8, to 598, but not by 9; the top may go up to 0.
  if (!any || bounds.left + dx < kEdge || bounds.right + dx > width - kEdge || bounds.top + dy < 0 ||
      bounds.bottom + dy > height - kEdge)
    return false;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!isSelected(selected, i)) continue;
    Rect& m = slots[i].moving;
    m = {m.left + dx, m.top + dy, m.right + dx, m.bottom + dy};
  }
  return true;
}

const char* leggiProprieta(const std::array<std::string, 4>& typed, int width, int height,
                           std::array<int, 4>* values) {
  std::array<int, 4> v{};
  for (size_t i = 0; i < typed.size(); ++i) {
    // Four characters keep the number at 9999 or less, so it cannot overflow. Reading stops at the
    // first non-digit: "12a4" gives 12, while "" and "-5" give 0, which the test below refuses.
    const std::string_view text = std::string_view(typed[i]).substr(0, 4);
    for (const char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) break;
      v[i] = v[i] * 10 + (c - '0');
    }
  }
  const auto [x, y, w, h] = v;
  if (x <= 0 || y <= 0 || w <= 0 || h <= 0 || x > width || x + w > width || y > height || y + h > height)
    return "E006";
  *values = v;
  return nullptr;
}

// Each result maps to itself, so applying this twice changes nothing more.
int tipoMostrato(int type) {
  switch (type) {
    case 3: return 1;
    case 5:
    case 26: return 4;
    case 17:
    case 29: return 8;
    case 27: return 6;
    case 28: return 7;
    case 30: return 10;
    case 31: return 25;
    default: return type;
  }
}

std::vector<TypeName> nomiTipi(std::span<const std::string> strings) {
  std::vector<TypeName> names;
  for (const std::string& full : strings) {
    const std::string s = full.substr(0, 100);
    // "07 Text" gives type 7 and "Text"; a string without two digits, a blank and at least one
    // more character is skipped.
    if (s.size() < 4 || !std::isdigit(static_cast<unsigned char>(s[0])) ||
        !std::isdigit(static_cast<unsigned char>(s[1])) || s[2] != ' ')
      continue;
    names.push_back({(s[0] - '0') * 10 + (s[1] - '0'), s.substr(3)});
  }
  return names;
}

const char* posizioniDaSalvare(std::vector<DesignSlot>& slots, int surfaceWidth) {
  int highest = 0;
  bool first = true;
  for (const DesignSlot& s : slots) {
    if (first || s.box.top < highest) highest = s.box.top;
    first = false;
  }
  // With the highest top at -30 the shift is kTopMargin + 30, which puts it at kTopMargin; when no
  // top is negative nothing is shifted.
  const int shift = highest < 0 ? kTopMargin - highest : 0;
  // Checked before anything changes: a refused save leaves every box as it was.
  for (const DesignSlot& s : slots) {
    if (s.box.left < 0 || s.box.right > surfaceWidth) return "E051";
  }
  for (DesignSlot& s : slots) {
    const Rect box = s.box;
    placeAt(s, {box.left, box.top + shift, box.right, box.bottom + shift});
  }
  return nullptr;
}

std::vector<DesignSlot> ordinaCaselle(std::vector<DesignSlot> slots) {
  for (size_t i = 0; i < slots.size(); ++i) {
    for (size_t j = i + 1; j < slots.size(); ++j) {
      const int rise = slots[j].y - slots[i].y;
      // A higher box goes first; one lower by less than kRowTolerance counts as the same row and
      // goes first when it is further left. This relation is not transitive, so std::sort, which
      // demands a strict weak order, cannot replace the loops.
      if (rise < 0 || (rise < kRowTolerance && slots[j].x < slots[i].x)) std::swap(slots[i], slots[j]);
    }
  }
  for (size_t i = 0; i < slots.size(); ++i) slots[i].controlId = kFirstControlId + static_cast<int>(i);
  return slots;
}

std::string layoutBytes(const SurfacePlace& place, const std::array<uint8_t, definition::kPackedFontSize>& font,
                        uint32_t colour, std::span<const DesignSlot> slots) {
  ByteBuilder b;
  // The order and sizes written here must match the fixed head and item sizes by which
  // replaceLayout later skips the old block.
  for (const int w : {place.left, place.top, place.width, place.height})
    b.appendWord(static_cast<uint32_t>(std::max(0, w)));
  b.append(font.data(), font.size());
  b.appendLong(static_cast<int32_t>(colour));
  for (const DesignSlot& s : slots) {
    char name[kSlotName] = {};
    std::copy_n(s.name.data(), std::min(s.name.size(), kSlotName - 1), name);
    b.append(name, kSlotName);
    for (const int w : {s.x, s.y, s.width, s.height, s.controlId, s.type}) b.appendWord(static_cast<uint32_t>(w));
  }
  return b.take();
}

NewDefinition replaceLayout(std::span<const uint8_t> file, std::string_view layout) {
  NewDefinition out;
  const definition::ReadResult read = definition::readDefinition(file, true);
  if (!read.definition || !read.definition->layout) {
    out.error = "F003";
    return out;
  }
  const size_t at = static_cast<size_t>(read.definition->optionLong(definition::kLayoutOffset));
  if (at < definition::kFirstEntry) {
    out.error = "F003";
    return out;
  }
  const size_t end = at + definition::kLayoutHeadSize +
                     read.definition->layout->items.size() * definition::kLayoutItemSize;
  std::string bytes(reinterpret_cast<const char*>(file.data()), at);
  bytes += layout;
  const size_t after = bytes.size();
  bytes.append(reinterpret_cast<const char*>(file.data()) + end, file.size() - end);
  // The new block may differ in length, so the position after it is stored again: a layout of 300
  // bytes at 2000 gives 2300. It is packed after the last append, when the buffer no longer moves.
  packLong(static_cast<int32_t>(after), bytes.data() + kAfterLayout);
  out.bytes = std::move(bytes);
  return out;
}

bool sameBoxes(const definition::FormLayout& layout, std::span<const DesignSlot> slots) {
  if (layout.items.size() != slots.size()) return false;
  // Both lists are sorted, so order and position do not matter, but a repeated name and type must
  // occur equally often in each.
  std::vector<std::pair<std::string, int>> stored, placed;
  for (const definition::FormItem& item : layout.items) stored.emplace_back(trimmed(item.name), item.kind);
  for (const DesignSlot& s : slots) placed.emplace_back(s.name, s.type);
  std::sort(stored.begin(), stored.end());
  std::sort(placed.begin(), placed.end());
  return stored == placed;
}

// Gives 1 when saved, 0 when refused before the new layout is written, -1 on failure. `slots`
// keeps the shifted and sorted boxes even when a later step fails.
int salvaLayout(const update::Database& db, indexing::IndexingHost& host, const SurfacePlace& place,
                const std::array<uint8_t, definition::kPackedFontSize>& font, uint32_t colour,
                std::vector<DesignSlot>& slots, int surfaceWidth, const update::Report& report) {
  if (const char* refused = posizioniDaSalvare(slots, surfaceWidth)) {
    report(refused, {}, {});
    return 0;
  }
  slots = ordinaCaselle(std::move(slots));
  const std::string layout = layoutBytes(place, font, colour, slots);
  auto session = update::Session::open(db, host, update::kDefinitionRewrite, report);
  if (!session) return -1;
  // Read under the session: the settling of an earlier update may have
  // written the definition again.
  const std::string path = db.folder + "fdef.def";
  uint64_t size = 0;
  std::string current;
  if (db.lock.size(&size) && size <= (64u << 20)) {
    current.resize(static_cast<size_t>(size));
    if (!db.lock.readExact(0, current.data(), current.size())) current.clear();
  }
  // The boxes were read before the lock was taken: when another user has
  // changed the definition since, they no longer fit its fields.
  const definition::ReadResult now = definition::readDefinition(bytesOf(current), true);
  if (now.definition && now.definition->layout && !sameBoxes(*now.definition->layout, slots)) {
    report(kDefinitionChanged, {}, {});
    session->close();
    return 0;
  }
  // If no layout could be read, the comparison above was skipped and this call answers F003.
  const NewDefinition changed = replaceLayout(bytesOf(current), layout);
  if (changed.error) {
    report(changed.error, path, {});
    // Nothing was written: the update ends with the mark "T".
    session->close();
    return -1;
  }
  if (!session->rewriteDefinition(changed.bytes)) {
    session->abandon();
    return -1;
  }
  // The save counts as done only once the session closes well.
  return session->close() ? 1 : -1;
}

}  // namespace tolmeris::entry::designer
