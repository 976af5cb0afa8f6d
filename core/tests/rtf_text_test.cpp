// Plain text out of RTF in place: what stays, what is filled, and that no
// malformed text makes the stripper read or write outside the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolmeris/rtf_text.h"

namespace tolmeris {
namespace {

// The text left once the filler bytes are dropped.
std::string stripped(std::string rtf) {
  rtf::stripRtf(rtf.data(), rtf.size());
  std::string out;
  for (char c : rtf) {
    if (c != rtf::kFiller) out.push_back(c);
  }
  return out;
}

TEST(RtfText, KeepsTheLengthAndLeavesOnlyText) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const std::vector<Case> cases = {
      {R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1 Times;}}\f0 Parola})", "Parola"},
      {R"({\rtf1{\colortbl;\red0\green0\blue0;}{\info{\title x}}testo})", "testo"},
      {R"({\rtf1 citt\'e0 e perch\'e9 \'ecl\'f2 pi\'f9})", "citta e perche ilo piu"},
      {R"({\rtf1 a\'b0b})", "a\xB0" "b"},                          // another hex escape: its byte
      {R"({\rtf1 a\\b\{c\}d})", "a\\b{c}d"},                       // escaped characters stay
      {"{\\rtf1 uno\r\n\\par due}", "uno\r\ndue"},                 // the break before a paragraph stays
      {"{\\rtf1 uno\r\n\\b due\nre}", "unodue" "re"},              // other breaks go
      {R"({\rtf1 A\intbl B})", "A\r\nB"},                          // a table mark is a line break
      {R"({\rtf1 x{\header {\b nested} h}y})", "xy"},              // nested groups go whole
      {R"({\rtf1 x{\field{\*\fldinst \{ PAGE}}y})", "xy"},         // escaped braces do not close
      {R"({\rtf1 uno\~due\-tre\_q})", "uno duetre-q"},
      {R"({\rtf1\b0 grassetto\b0  e \fs-20 fine})", "grassetto e fine"},
  };
  for (const Case& c : cases) {
    std::string rtf = c.rtf;
    const size_t size = rtf.size();
    EXPECT_EQ(stripped(rtf), c.text) << c.rtf;
    rtf::stripRtf(rtf.data(), rtf.size());
    EXPECT_EQ(rtf.size(), size);
  }
}

TEST(RtfText, MalformedTextsStayInsideTheBuffer) {
  // Each case is copied into a buffer of exactly its size, so that ASan sees
  // any read or write past the end.
  const std::vector<std::string> cases = {
      "{\\rtf1{\\fonttbl{\\f0 Arial;}",  // a group that never closes: filled to the end
      "{\\rtf1 abc\\",                   // a backslash at the end
      "{\\rtf1 abc\\'",                  // an escape cut after its mark
      "{\\rtf1 abc\\'e",                 // an escape cut after one digit
      "{\\rtf1 abc\\'zz",                // not hex
      "{\\rtf1 abc\\par",                // a control word at the end
      "{\\rtf1 a\r",                     // a line break cut
      "{\\rtf1 a\r\n\\pa",
      "}}}}{{{",
      "{\\",
      "\\",
      "{",
  };
  for (const std::string& c : cases) {
    std::vector<char> buffer(c.begin(), c.end());
    rtf::stripRtf(buffer.data(), buffer.size());
    for (char ch : buffer) EXPECT_NE(ch, '\\') << c;
  }
  EXPECT_EQ(stripped("{\\rtf1{\\fonttbl{\\f0 Arial;}"), "");
  EXPECT_EQ(stripped("{\\rtf1 abc\\'e"), "abce");
  rtf::stripRtf(nullptr, 0);
}

}  // namespace
}  // namespace tolmeris
