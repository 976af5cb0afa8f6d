#include "record_print.h"

#include <algorithm>
#include <cstdlib>

#include "tolmeris/field_types.h"

namespace tolmeris::modify {

namespace {

long typedNumber(std::string_view typed) {
  const std::string text(typed.substr(0, std::min<size_t>(typed.size(), 9)));
  return std::strtol(text.c_str(), nullptr, 10);
}

// Adds the wrapped lines of `text`, the first carrying `heading`.
void addWrapped(std::vector<RigaStampa>& out, std::string& heading, std::string_view text, int width) {
  for (std::string& line : spezzaRighe(text, width)) {
    out.push_back({heading, std::move(line)});
    heading.clear();
  }
}

}  // namespace

int caratteriPerRiga(std::string_view typed) {
  return static_cast<int>(std::clamp<long>(typedNumber(typed), 1, kMaxCharsPerLine));
}

int righeTraCampi(std::string_view typed) {
  return static_cast<int>(std::clamp<long>(typedNumber(typed), 1, 999));
}

std::vector<std::string> spezzaRighe(std::string_view text, int width) {
  const size_t w = static_cast<size_t>(std::max(width, 1));
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(at, end - at);
    if (paragraph.empty()) out.emplace_back();
    while (!paragraph.empty()) {
      if (paragraph.size() <= w) {
        out.emplace_back(paragraph);
        break;
      }
      size_t cut = paragraph.substr(0, w + 1).rfind(' ');
      if (cut == std::string_view::npos || cut == 0) {
        out.emplace_back(paragraph.substr(0, w));
        paragraph.remove_prefix(w);
      } else {
        out.emplace_back(paragraph.substr(0, cut));
        paragraph.remove_prefix(cut + 1);
      }
    }
    if (end == text.size()) break;
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (at == text.size()) break;
  }
  return out;
}

std::vector<RigaStampa> componiRigheStampaMod(const std::vector<FieldSlot>& slots, const OpzioniStampaMod& options) {
  std::vector<RigaStampa> out;
  const int width = std::clamp(options.charsPerLine, 1, kMaxCharsPerLine);
  for (const FieldSlot& slot : slots) {
    if (slot.type == kCaptionSlot) continue;
    std::string heading = options.headings ? slot.name + ":" : std::string();
    const SlotValue& value = currentValue(slot);
    const bool holds = value.kind == SlotValue::Kind::list ? !value.items.empty()
                                                           : value.kind == SlotValue::Kind::text && !value.text.empty();
    if (!holds) {
      if (options.headings) out.push_back({heading, std::string()});
      continue;
    }
    if (value.kind == SlotValue::Kind::list) {
      for (const std::string& item : value.items) addWrapped(out, heading, item, width);
    } else {
      addWrapped(out, heading, value.text, width);
    }
    // A value that wrapped to no line (only line breaks) still shows its heading.
    if (!heading.empty()) out.push_back({heading, std::string()});
    out.push_back({});
  }
  return out;
}

std::vector<RigaPosta> disponiRighe(const std::vector<RigaStampa>& lines, const OpzioniStampaMod& options,
                                    int firstLine, int linesPerPage) {
  std::vector<RigaPosta> out;
  const int advance = std::max(options.linesBetween, 1);
  const int perPage = std::max(linesPerPage, 1);
  int page = 1;
  int line = std::max(firstLine, 1);
  for (const RigaStampa& r : lines) {
    if (!r.text) continue;
    out.push_back({page, line, options.headings ? r.heading : std::string(), *r.text});
    line += advance;
    if (line > perPage) {
      line = 1;
      ++page;
    }
  }
  return out;
}

}  // namespace tolmeris::modify
