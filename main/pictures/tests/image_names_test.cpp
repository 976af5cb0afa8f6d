/*
 * Checks the name reader with the same text cut into pieces of several sizes, so that names and
 * line ends fall across feed calls. The helper readNames feeds until the reader is complete or the
 * text ends, then calls finish before taking the names.
 */
#include "image_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolmeris::pictures {
namespace {

// Reads `count` names out of `text` handed over in pieces of `piece` bytes,
// as the window refills its buffer.
std::vector<std::string> readNames(const std::string& text, std::size_t count, std::size_t piece) {
  ImageNamesReader reader(count);
  std::size_t at = 0;
  while (at < text.size() && !reader.complete()) {
    const std::size_t n = std::min(piece, text.size() - at);
    reader.feed({reinterpret_cast<const uint8_t*>(text.data()) + at, n});
    // Advancing by n rather than by feed's result is enough: feed uses fewer bytes only once
    // complete, and that ends the loop.
    at += n;
  }
  reader.finish();
  return reader.names();
}

TEST(ImageNames, LineEndsOfEveryKindGiveTheSameNames) {
  const std::vector<std::string> expected{"C:\\img\\a.bmp", "b.png", "c d.jpg"};
  // The third text has no final line end, so its last name comes from finish; the fourth holds one
  // name more than the count.
  const char* texts[] = {
      "C:\\img\\a.bmp\r\nb.png\r\nc d.jpg\r\n",
      "C:\\img\\a.bmp\nb.png\nc d.jpg\n",
      "C:\\img\\a.bmp\r\n\r\n\n\r\nb.png\n\n\nc d.jpg",
      "\r\nC:\\img\\a.bmp\rb.png\n\rc d.jpg\r\nnext record.bmp\r\n",
  };
  for (const char* text : texts)
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{2048}})
      EXPECT_EQ(readNames(text, 3, piece), expected) << text << " in pieces of " << piece;
}

TEST(ImageNames, LongNamesAreCutAndTheNextNameIsStillRead) {
  const std::string exact(kImageNameMax, 'e');
  const std::string longer(kImageNameMax + 300, 'x');
  for (std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{2048}}) {
    auto names = readNames(exact + "\r\n" + longer + "\r\nlast.gif\r\n", 3, piece);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], exact);
    EXPECT_EQ(names[1], std::string(kImageNameMax, 'x'));
    EXPECT_EQ(names[2], "last.gif");
  }
}

TEST(ImageNames, StopsAtTheCountAndReportsAShortFile) {
  ImageNamesReader reader(2);
  const std::string text = "a.bmp\nb.bmp\nc.bmp\n";
  const std::size_t used = reader.feed({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  EXPECT_TRUE(reader.complete());
  // Two names of five bytes, each with its LF, make 2 * 6 = 12; the third name is left unused.
  EXPECT_EQ(used, 12u);
  EXPECT_EQ(reader.names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));

  auto names = readNames("a.bmp\r\n\r\n", 3, 2048);
  EXPECT_EQ(names, std::vector<std::string>{"a.bmp"});
  EXPECT_TRUE(readNames("", 1, 2048).empty());
}

}  // namespace
}  // namespace tolmeris::pictures
