/*
 * Drives a list of picture names through single operations and one longer typing session, then
 * checks where a picture lands in a view of a given size. Each table row builds its own ImageList
 * from names and an index, applies one operation, and compares the names, the index and the
 * returned step. The index may equal the number of names: that is the new position, where a typed
 * name is appended instead of replacing one. The session test keeps one list through its calls, so
 * their order decides the outcome.
 */
#include "tolmeris/entry/image_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tolmeris::entry {
namespace {

enum class Op { previous, next, remove, store };

struct Case {
  const char* what;
  std::vector<std::string> names;
  // Runs from 0 to names.size(); with three names, 3 is the new position behind the last name.
  size_t current;
  Op op;
  // What the box holds when the operation starts. Rows for remove leave it out of play, since
  // eliminaImmagine gets only the list.
  std::string typed;
  std::vector<std::string> namesAfter;
  size_t currentAfter;
  bool beep;
  // Expected true only where the move is refused with an empty box at the new position; a refusal
  // with a name in the box leaves it false.
  bool freePicture;
};

TEST(ImageList, WalkingTheFieldsNames) {
  using V = std::vector<std::string>;
  const V abc = {"a.bmp", "b.bmp", "c.bmp"};
  // Leaving a name first stores the box, then moves. An emptied box at index 1 going back turns a,
  // b, c into a, c and lands on 0. Going forward from index 0, the removal already brings b.bmp
  // under the index, so it stays 0.
  const Case cases[] = {
      // Previous.
      {"previous on an empty list, box empty", {}, 0, Op::previous, "", {}, 0, true, true},
      {"previous on an empty list keeps a typed name out", {}, 0, Op::previous, "x.bmp", {}, 0, true, false},
      {"previous from the first name", abc, 0, Op::previous, "a.bmp", abc, 0, true, false},
      {"previous from the middle", abc, 1, Op::previous, "b.bmp", abc, 0, false, false},
      {"previous with a changed name replaces it", abc, 2, Op::previous, "z.bmp", {"a.bmp", "b.bmp", "z.bmp"}, 1,
       false, false},
      {"previous with an emptied box removes the name", abc, 1, Op::previous, "", {"a.bmp", "c.bmp"}, 0, false,
       false},
      {"previous from the new position with a name appends it", abc, 3, Op::previous, "d.bmp",
       {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}, 2, false, false},
      {"previous from the new position, box empty", abc, 3, Op::previous, "", abc, 2, false, false},
      // Next.
      {"next on an empty list, box empty", {}, 0, Op::next, "", {}, 0, true, true},
      {"next at the new position, box empty", abc, 3, Op::next, "", abc, 3, true, true},
      {"next on an empty list with a typed name", {}, 0, Op::next, "x.bmp", {"x.bmp"}, 1, false, false},
      {"next from the new position appends and stays there", abc, 3, Op::next, "d.bmp",
       {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}, 4, false, false},
      {"next from the last name reaches the new position", abc, 2, Op::next, "c.bmp", abc, 3, false, false},
      {"next with a changed name", abc, 0, Op::next, "z.bmp", {"z.bmp", "b.bmp", "c.bmp"}, 1, false, false},
      {"next with an emptied box removes the first name", abc, 0, Op::next, "", {"b.bmp", "c.bmp"}, 0, false, false},
      {"next with an emptied box removes the last name", abc, 2, Op::next, "", {"a.bmp", "b.bmp"}, 2, false, false},
      // Delete.
      {"delete the middle name shows the next", abc, 1, Op::remove, "", {"a.bmp", "c.bmp"}, 1, false, false},
      {"delete the last name shows the new position", abc, 2, Op::remove, "", {"a.bmp", "b.bmp"}, 2, false, false},
      {"delete at the new position removes nothing", abc, 3, Op::remove, "", abc, 3, false, false},
      {"delete on an empty list", {}, 0, Op::remove, "", {}, 0, false, false},
      // The store of a save.
      {"store a typed name at the new position", abc, 3, Op::store, "d.bmp", {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}, 3,
       false, false},
      {"store over the current name", abc, 1, Op::store, "z.bmp", {"a.bmp", "z.bmp", "c.bmp"}, 1, false, false},
      {"store an emptied box removes the current name", abc, 0, Op::store, "", {"b.bmp", "c.bmp"}, 0, false, false},
      {"store an empty box at the new position", abc, 3, Op::store, "", abc, 3, false, false},
  };
  for (const Case& c : cases) {
    ImageList list{c.names, c.current};
    // The store rows never assign this, so their expectations also need a default step to have its
    // three flags false.
    ImageStep step;
    switch (c.op) {
      case Op::previous:
        step = immaginePrecedente(list, c.typed);
        break;
      case Op::next:
        step = immagineSuccessiva(list, c.typed);
        break;
      case Op::remove:
        step = eliminaImmagine(list);
        break;
      case Op::store:
        registraNomeImmagine(list, c.typed);
        break;
    }
    EXPECT_EQ(list.names, c.namesAfter) << c.what;
    EXPECT_EQ(list.current, c.currentAfter) << c.what;
    EXPECT_EQ(step.beep, c.beep) << c.what;
    // A move counts as made whenever nothing beeps, even if the index stays the same: deleting on
    // an empty list still reports it.
    EXPECT_EQ(step.moved, !c.beep && c.op != Op::store) << c.what;
    EXPECT_EQ(step.freePicture, c.freePicture) << c.what;
  }
}

// A clerk types three names, steps back over them and deletes one: the list
// and the counter follow.
TEST(ImageList, TypingWalkingAndCounting) {
  ImageList list;
  EXPECT_EQ(contatoreImmagini(list), "");
  // Each call appends at the new position and stays there, so the index goes 0, 1, 2, 3 and the
  // next name never overwrites the one before.
  for (const char* name : {"uno.jpg", "due.jpg", "tre.jpg"}) immagineSuccessiva(list, name);
  EXPECT_EQ(list.names, (std::vector<std::string>{"uno.jpg", "due.jpg", "tre.jpg"}));
  EXPECT_TRUE(list.atNewPosition());
  EXPECT_EQ(contatoreImmagini(list), "3");
  // Back from the empty new position, then back again with the box showing "tre.jpg".
  immaginePrecedente(list, "");
  // The box must hand back the name it shows: an empty string here would remove "tre.jpg" instead
  // of just stepping from index 2 to 1.
  immaginePrecedente(list, list.names[list.current]);
  EXPECT_EQ(list.current, 1u);
  // Removes "due.jpg" at index 1; "tre.jpg" slides into its place, so the index needs no change.
  eliminaImmagine(list);
  EXPECT_EQ(list.names, (std::vector<std::string>{"uno.jpg", "tre.jpg"}));
  EXPECT_EQ(list.names[list.current], "tre.jpg");
  EXPECT_EQ(contatoreImmagini(list), "2");
}

// The view fits a picture without enlarging it: larger pictures shrink with
// their proportions (integer steps), smaller ones are centred at their size,
// and a picture or view without area is not drawn (nothing divides by 0).
TEST(ImageList, PicturePlacedInTheView) {
  struct Case {
    int32_t w, h, cw, ch;
    std::optional<ImagePlace> place;
  };
  // For 3000x2000 in 301x199 the width step gives 301x200 (2000*301/3000 truncated). That is still
  // one row too high, so the height step gives 299x199 (301*199/200), and (301-299)/2 puts it at x
  // 1. One exact scaling would give width 298. The thin picture's width would truncate to 0 and is
  // held at 1.
  const Case cases[] = {
      {100, 50, 200, 100, ImagePlace{50, 25, 100, 50}},   // smaller: centred, own size
      {400, 200, 200, 200, ImagePlace{0, 50, 200, 100}},  // wider: width to the view's
      {200, 400, 200, 100, ImagePlace{75, 0, 50, 100}},   // taller
      {3000, 2000, 301, 199, ImagePlace{1, 0, 299, 199}}, // both pass: two steps, truncated
      {200, 100, 200, 100, ImagePlace{0, 0, 200, 100}},   // exactly the view's size
      {1, 100000, 640, 480, ImagePlace{319, 0, 1, 480}},  // a thin picture keeps a column
      {0, 100, 200, 100, std::nullopt},
      {100, 0, 200, 100, std::nullopt},
      {100, 50, 0, 100, std::nullopt},
      {-5, 50, 200, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch);
    const auto place = posizioneImmagine(c.w, c.h, c.cw, c.ch);
    // Must be fatal: the comparisons below dereference both optionals.
    ASSERT_EQ(place.has_value(), c.place.has_value());
    if (!place) continue;
    EXPECT_EQ(*place, *c.place);
    EXPECT_LE(place->width, std::min(c.w, c.cw));
    EXPECT_LE(place->height, std::min(c.h, c.ch));
  }
}

}  // namespace
}  // namespace tolmeris::entry
