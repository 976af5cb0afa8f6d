/*
 * Pins down how stored values are turned into display text, and how small external formats are
 * read: a binary list linking fields to databases, printer strings and zero-separated name lists.
 * The last test covers the query text built from a field code and a key. Cases that differ only in
 * data sit in tables run by one loop, and each test builds its own input, so none depends on
 * another.
 */
#include "value_formatters.h"

#include <gtest/gtest.h>

#include "db_link.h"
#include "tolmeris/printer_profile.h"

namespace tolmeris::display {
namespace {

TEST(ValueFormatters, DatesTable) {
  struct Case {
    const char* value;
    int type;
    const char* shown;  // nullptr: nothing shown
  };
  // The type decides how the digits are read: 12031995 under 10 is day, month and year, while
  // 0300A under 9 is a year whose leading zero goes and whose letter becomes the era.
  const Case cases[] = {
      {"12031995", 10, "12/03/1995"},
      {"01122001", 30, "01/12/2001"},
      {"0300A", 9, "300 a.C."},
      {"1995D", 9, "1995 d.C."},
      {"0300A1995D", 11, "300 a.C. / 1995 d.C."},
      {"        ", 10, nullptr},
      {"", 9, nullptr},
      {"1203", 10, "12/03/"},  // a short value shows what it has
  };
  for (const Case& c : cases) {
    const auto shown = formattaData(c.value, c.type);
    if (!c.shown) {
      EXPECT_FALSE(shown) << c.value;
    } else {
      // Leaves the test when no value came back, since the next line dereferences it.
      ASSERT_TRUE(shown) << c.value;
      EXPECT_EQ(*shown, c.shown) << c.value;
    }
  }
}

TEST(ValueFormatters, NumbersTable) {
  // A lower end of zero and an upper end of 2147483647 each show as a single blank.
  EXPECT_EQ(formattaIntervallo("0000000000|2147483647"), " / ");
  EXPECT_EQ(formattaIntervallo("0000000000|0000000100"), " /100");
  EXPECT_EQ(formattaIntervallo("0000000012|2147483647"), "12/ ");
  EXPECT_EQ(formattaIntervallo("0000000012|0000000100"), "12/100");
  // Ten nines exceed 32 bits, so the digits must not pass through an integer of that size.
  EXPECT_EQ(formattaIntervallo("9999999999|9999999999"), "9999999999/9999999999");
  EXPECT_EQ(formattaImporto("0000"), "0");
  EXPECT_EQ(formattaImporto("0001000"), "1.000");
  EXPECT_EQ(formattaImporto("100"), "100");
  EXPECT_EQ(formattaImporto("1234567"), "1.234.567");
  EXPECT_EQ(formattaDecimale("0012|50"), "12,50");
  EXPECT_EQ(formattaDecimale("|5"), "0,5");
  EXPECT_EQ(formattaCella("000123", 15, true), "123");
  EXPECT_EQ(formattaCella("0001234", 15, false), "1234");
  EXPECT_EQ(formattaCella("0001234", 15, true), "1.234");
  EXPECT_EQ(formattaCella("007|25", 22, false), "7,25");
  EXPECT_EQ(formattaCella("", 19, false), "");
  EXPECT_EQ(formattaCella("00x", 4, false), "00x");
}

TEST(ValueFormatters, DocumentsAndQueryFields) {
  EXPECT_EQ(formattaDocumenti("a.doc|b.txt", 20), (std::vector<std::string>{"a.doc", "b.txt"}));
  EXPECT_EQ(formattaDocumenti("lunghissimo.doc", 5), (std::vector<std::string>{"lungh"}));
  ListaCampiQuery q{{"Titolo"}, {"Data"}};
  EXPECT_TRUE(campoInQuery(nullptr, "Testo"));
  EXPECT_TRUE(campoInQuery(&q, "Data"));
  EXPECT_FALSE(campoInQuery(&q, "Testo"));
}

TEST(DbLink, FindsTheFieldsDatabaseWithinTheFile) {
  std::string file(4, '\0');
  file[0] = 3;  // three entries announced, two present
  // Each entry takes 50 bytes: the name filled to 30 with zeros, the database to 20 with blanks,
  // which the result must not carry.
  auto entry = [](std::string name, std::string db) {
    name.resize(30, '\0');
    db.resize(20, ' ');
    return name + db;
  };
  file += entry("Sentenza", "Sentenze");
  file += entry("Norma", "Normativa");
  EXPECT_EQ(linkedDatabaseOf(file, "Norma"), "Normativa");
  EXPECT_EQ(linkedDatabaseOf(file, "Sentenza"), "Sentenze");
  EXPECT_FALSE(linkedDatabaseOf(file, "Altro"));
  EXPECT_FALSE(linkedDatabaseOf("", "Norma"));
}

TEST(PrinterProfile, PortsDevicesAndKeyLists) {
  const PortaStampante p = portaDaProfilo("winspool, Ne00:,15,45");
  EXPECT_EQ(p.driver, "winspool");
  EXPECT_EQ(p.port, "Ne00:");  // the blank after the comma is skipped
  EXPECT_EQ(portaDaProfilo("WINEPS.DRV").port, "");
  const auto d = stampantePredefinita("Tolmeris PS,  WINEPS.DRV, TOLMPS:");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->device, "Tolmeris PS");
  EXPECT_EQ(d->driver, "WINEPS.DRV");
  EXPECT_EQ(d->port, "TOLMPS:");
  EXPECT_FALSE(stampantePredefinita(""));
  // The explicit length keeps the embedded zeros: nine characters plus the literal's own
  // terminator. Without it the string would end after Uno.
  EXPECT_EQ(nomiDaLista(std::string("Uno\0Due\0\0", 10)), (std::vector<std::string>{"Uno", "Due"}));
  EXPECT_TRUE(nomiDaLista(std::string("\0", 1)).empty());
}

TEST(DbLinkQuery, KeysAreQuotedWithTheirApostrophesDoubled) {
  struct Case {
    const char* code;
    const char* key;
    const char* query;
  };
  const Case cases[] = {
      {"TIT", "l'arte", "TIT='l''arte'#"},
      {"NUM", "A100", "NUM='A100'#"},
      {"AUT", "''", "AUT=''''''#"},
      {"TIT", "", "TIT=''#"},
  };
  for (const Case& c : cases) EXPECT_EQ(testoQueryDbLink(c.code, c.key), c.query) << c.key;
}

}  // namespace
}  // namespace tolmeris::display
