// The names an image field holds and the one it shows, walked as the field's
// toolbar walks them: previous, next, delete, show first, and the store of
// the name box when the record is saved. The caller has checked the typed
// name first (blanks, reserved characters, the picture's file written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolmeris::entry {

struct ImageList {
  std::vector<std::string> names;
  // The name on show; names.size() is the new position after the last name.
  size_t current = 0;

  bool atNewPosition() const { return current >= names.size(); }
};

// What the field does after a step: beep (nothing moved), or show the
// current name (its picture loaded), or the new position (the box emptied,
// no picture).
struct ImageStep {
  bool beep = false;
  bool moved = false;        // the box and the view show `list.current`
  bool freePicture = false;  // on a beep: the view's picture goes
};

// `typed` is the name box's text. A typed name replaces the current name, or
// is added after the last one at the new position; an emptied box removes the
// current name.
ImageStep immaginePrecedente(ImageList& list, const std::string& typed);
ImageStep immagineSuccessiva(ImageList& list, const std::string& typed);
// Removes the current name (never the file); at the new position nothing goes.
ImageStep eliminaImmagine(ImageList& list);
// Stores the box into the list as a save does: over the current name, after
// the last one at the new position, or (an emptied box) the current name removed.
void registraNomeImmagine(ImageList& list, const std::string& typed);
// The counter beside the toolbar: the names held, "" for none.
std::string contatoreImmagini(const ImageList& list);

// Where the field's view draws a picture of `width` x `height` pixels in a
// client area of `clientWidth` x `clientHeight`: shrunk until it fits, its
// proportions kept, never enlarged, and centred. Nothing for a picture or a
// client area without width or height.
struct ImagePlace {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ImagePlace&) const = default;
};
std::optional<ImagePlace> posizioneImmagine(int32_t width, int32_t height, int32_t clientWidth, int32_t clientHeight);

}  // namespace tolmeris::entry
