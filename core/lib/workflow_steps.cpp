#include "tolmeris/workflow_steps.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tolmeris/byte_order.h"

namespace tolmeris::workflow {

namespace {

// Reads the file front to back; every read is bounded by its end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> file) : file_(file) {}
  bool atEnd() const { return at_ >= file_.size(); }
  bool has(size_t n) const { return n <= file_.size() - at_; }
  std::optional<uint16_t> word() {
    if (!has(2)) return std::nullopt;
    const uint16_t w = unpackWord(file_.data() + at_);
    at_ += 2;
    return w;
  }
  // A fixed-width name, up to its first NUL.
  std::optional<std::string> name(size_t width) {
    if (!has(width)) return std::nullopt;
    const char* p = reinterpret_cast<const char*>(file_.data() + at_);
    at_ += width;
    return std::string(p, strnlen(p, width));
  }
  bool skip(size_t n) {
    if (!has(n)) return false;
    at_ += n;
    return true;
  }
  bool copy(uint8_t* to, size_t n) {
    if (!has(n)) return false;
    std::memcpy(to, file_.data() + at_, n);
    at_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> file_;
  size_t at_ = 0;
};

// Whether a stored name of `width` bytes names `wanted`: the comparison
// stops at the width, so a longer wanted name matches on its first bytes.
bool same(const std::string& stored, std::string_view wanted, size_t width) {
  return stored == wanted.substr(0, width);
}

std::optional<std::vector<std::string>> names(Reader& r) {
  const std::optional<uint16_t> count = r.word();
  if (!count || !r.has(size_t(*count) * kNameWidth)) return std::nullopt;
  std::vector<std::string> out;
  for (uint16_t i = 0; i < *count; ++i) out.push_back(*r.name(kNameWidth));
  return out;
}

}  // namespace

StepAccess leggiPassoIter(std::span<const uint8_t> file, std::string_view database, std::string_view step) {
  StepAccess out;
  Reader r(file);
  while (!r.atEnd()) {
    const std::optional<std::string> db = r.name(kDatabaseWidth);
    const std::optional<uint16_t> steps = r.word();
    if (!db || !steps) {
      out.found = Found::damaged;
      return out;
    }
    const bool ours = same(*db, database, kDatabaseWidth);
    for (uint16_t s = 0; s < *steps; ++s) {
      const std::optional<std::string> name = r.name(kNameWidth);
      if (!name || !r.skip(kNameWidth)) {
        out.found = Found::damaged;
        return out;
      }
      std::optional<std::vector<std::string>> editable = names(r);
      std::optional<std::vector<std::string>> readOnly = editable ? names(r) : std::nullopt;
      if (!readOnly) {
        out.found = Found::damaged;
        return out;
      }
      if (ours && same(*name, step, kNameWidth)) {
        out.found = Found::found;
        out.editable = std::move(*editable);
        out.readOnly = std::move(*readOnly);
        return out;
      }
    }
    if (ours) return out;  // the database's record lacks the step
  }
  return out;
}

StepLayout leggiLayoutIter(std::span<const uint8_t> file, std::string_view database, std::string_view step) {
  StepLayout out;
  Reader r(file);
  while (!r.atEnd()) {
    StepLayout record;
    const std::optional<std::string> db = r.name(kDatabaseWidth);
    const std::optional<std::string> name = r.name(kNameWidth);
    const std::optional<uint16_t> count = r.word();
    bool whole = db && name && count;
    for (uint16_t& w : record.words) {
      const std::optional<uint16_t> v = whole ? r.word() : std::nullopt;
      whole = whole && v;
      if (v) w = *v;
    }
    uint8_t colour[4] = {};
    whole = whole && r.copy(record.font.data(), kFontBytes) && r.copy(colour, 4) && r.has(size_t(*count) * 42);
    if (!whole) {
      out.found = Found::damaged;
      return out;
    }
    record.background = static_cast<uint32_t>(unpackLong(colour));
    const bool ours = same(*db, database, kDatabaseWidth) && same(*name, step, kNameWidth);
    for (uint16_t i = 0; i < *count; ++i) {
      LayoutBox box;
      box.name = *r.name(kNameWidth);
      box.x = *r.word();
      box.y = *r.word();
      box.width = *r.word();
      box.height = *r.word();
      r.skip(4);
      if (ours) record.boxes.push_back(std::move(box));
    }
    if (ours) {
      record.found = Found::found;
      return record;
    }
  }
  return out;
}

std::vector<size_t> ordinaCampi(const std::vector<PlacedBox>& boxes) {
  std::vector<size_t> order(boxes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Box a stays before box b when both are hidden, when only b is, or when
  // a is not lower and either b is a row lower or a is not to its right.
  // (A hidden box is never exchanged with a shown one above it, or a box
  // that takes no part could come before those that do.)
  const auto staysBefore = [&](size_t a, size_t b) {
    const PlacedBox& p = boxes[a];
    const PlacedBox& q = boxes[b];
    if (!q.shown) return true;
    return p.shown && p.y <= q.y && (q.y - p.y >= 5 || p.x <= q.x);
  };
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j)
      if (!staysBefore(order[i], order[j])) std::swap(order[i], order[j]);
  return order;
}

}  // namespace tolmeris::workflow
