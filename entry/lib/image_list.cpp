/*
 * Walks the names of an image field and fits a picture into its window. A step first stores,
 * replaces or removes the name at `current` according to the text typed, then moves `current`. One
 * position past the last name is the new position, where a typed text is appended; an empty text
 * over an existing name deletes it.
 */
#include "tolmeris/entry/image_list.h"

#include <algorithm>

namespace tolmeris::entry {

namespace {

// The box's text goes into the list at the current position: over the name
// on show, or after the last name at the new position.
void commit(ImageList& list, const std::string& typed) {
  if (list.atNewPosition()) {
    list.names.push_back(typed);
    list.current = list.names.size() - 1;
  } else {
    list.names[list.current] = typed;
  }
}

}  // namespace

ImageStep immaginePrecedente(ImageList& list, const std::string& typed) {
  if (list.names.empty()) return {true, false, typed.empty()};
  // At the first name the step is refused before anything is stored, so `typed` does not reach the
  // list.
  if (list.current == 0) return {true, false, false};
  // Worked out before the list changes, since commit moves `current`: with 3 names at the new
  // position, a typed text becomes index 3 and the walk lands on index 2.
  const size_t before = (list.atNewPosition() ? list.names.size() : list.current) - 1;
  if (!typed.empty()) {
    commit(list, typed);
  } else if (!list.atNewPosition()) {
    list.names.erase(list.names.begin() + static_cast<std::ptrdiff_t>(list.current));
  }
  list.current = before;
  return {false, true, false};
}

ImageStep immagineSuccessiva(ImageList& list, const std::string& typed) {
  if (list.atNewPosition() && typed.empty()) {
    list.current = list.names.size();
    return {true, false, true};
  }
  if (!typed.empty()) {
    commit(list, typed);
    ++list.current;
  } else {
    // The next name slides into this index, so `current` stays.
    list.names.erase(list.names.begin() + static_cast<std::ptrdiff_t>(list.current));
  }
  return {false, true, false};
}

ImageStep eliminaImmagine(ImageList& list) {
  if (!list.atNewPosition()) list.names.erase(list.names.begin() + static_cast<std::ptrdiff_t>(list.current));
  list.current = std::min(list.current, list.names.size());
  return {false, true, false};
}

void registraNomeImmagine(ImageList& list, const std::string& typed) {
  if (!typed.empty()) {
    commit(list, typed);
  } else if (!list.atNewPosition()) {
    list.names.erase(list.names.begin() + static_cast<std::ptrdiff_t>(list.current));
  }
}

std::string contatoreImmagini(const ImageList& list) {
  return list.names.empty() ? std::string() : std::to_string(list.names.size());
}

// Shrinks the picture to the client area keeping its proportions, never enlarges it, and centres
// it. A 200 x 100 picture in 100 x 80 passes by 100 and 20: the width becomes 100, the height 50,
// the place 0, 15.
std::optional<ImagePlace> posizioneImmagine(int32_t width, int32_t height, int32_t clientWidth,
                                            int32_t clientHeight) {
  if (width <= 0 || height <= 0 || clientWidth <= 0 || clientHeight <= 0) return std::nullopt;
  // 64 bits, as the products of two sides below can pass 32.
  int64_t w = width, h = height;
  const int64_t cw = clientWidth, ch = clientHeight;
  // The side that passes more is brought to the client's; the other follows.
  while (w > cw || h > ch) {
    if (w - cw > h - ch) {
      h -= h * (w - cw) / w;
      w = cw;
    } else {
      w -= w * (h - ch) / h;
      h = ch;
    }
  }
  return ImagePlace{static_cast<int32_t>((cw - w) / 2), static_cast<int32_t>((ch - h) / 2), static_cast<int32_t>(w),
                    static_cast<int32_t>(h)};
}

}  // namespace tolmeris::entry
