#include "image_naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolmeris::entry {
namespace {

// A naming block: flag, counter, format, then the texts' area whose length
// the block states (`statedLength`, or the area's own length when negative).
std::vector<uint8_t> block(uint8_t flag, int32_t counter, uint8_t format, const std::string& texts,
                           int statedLength = -1, size_t size = kImageNamingBytes) {
  std::vector<uint8_t> b(size, 0xEE);
  auto put = [&](size_t at, uint8_t v) {
    if (at < b.size()) b[at] = v;
  };
  put(0, flag);
  for (int i = 0; i < 4; ++i) put(1 + i, static_cast<uint8_t>(static_cast<uint32_t>(counter) >> (8 * i)));
  put(5, format);
  put(6, 0);
  const uint16_t length = static_cast<uint16_t>(statedLength < 0 ? texts.size() : statedLength);
  put(7, static_cast<uint8_t>(length));
  put(8, static_cast<uint8_t>(length >> 8));
  for (size_t i = 0; i < texts.size(); ++i) put(9 + i, static_cast<uint8_t>(texts[i]));
  return b;
}

TEST(ImageNaming, BlocksAsTheDefinitionKeepsThem) {
  const std::string area = std::string("C:\\Immagini") + '\0' + "atto" + '\0';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ImageNamingState state;
  };
  const std::vector<Case> cases = {
      {"on", block(1, 41, 14, area), ImageNamingState::on},
      {"flag 0 (off, whatever follows)", block(0, 41, 99, "", 60000), ImageNamingState::off},
      {"flag 2 counts as off", block(2, 41, 14, area), ImageNamingState::off},
      {"no bytes past the header", {}, ImageNamingState::off},
      {"file ends inside the block's head", block(1, 41, 14, area, -1, 6), ImageNamingState::damaged},
      {"area longer than the bytes read", block(1, 41, 14, area, 600), ImageNamingState::damaged},
      {"area longer than a short file", block(1, 41, 14, area, -1, 20), ImageNamingState::damaged},
      {"base name without its NUL", block(1, 41, 14, area, static_cast<int>(area.size()) - 1),
       ImageNamingState::damaged},
      {"folder without its NUL", block(1, 41, 14, "C:\\Immagini", 11), ImageNamingState::damaged},
      {"format past the table", block(1, 41, kImageFormats, area), ImageNamingState::damaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leggiBloccoImmagini(c.bytes).state, c.state) << c.what;
  }
  const ImageNamingRead on = leggiBloccoImmagini(block(1, 70000, 18, area));
  ASSERT_EQ(on.state, ImageNamingState::on);
  EXPECT_EQ(on.naming.counter, 70000);
  EXPECT_EQ(on.naming.format, 18);
  EXPECT_EQ(on.naming.folder, "C:\\Immagini");
  EXPECT_EQ(on.naming.baseName, "atto");
  // Bytes past the block's 512 are never its texts.
  std::vector<uint8_t> longer = block(1, 1, 0, "", 510);
  longer.resize(kImageNamingBytes + 20, 0);
  EXPECT_EQ(leggiBloccoImmagini(longer).state, ImageNamingState::damaged);
}

}  // namespace
}  // namespace tolmeris::entry
