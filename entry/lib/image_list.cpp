#include "image_list.h"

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
  if (list.current == 0) return {true, false, false};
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

}  // namespace tolmeris::entry
