// What the link dialogs decide: the origin span from a selection over the
// origin pane's lines, the word under a double click, the file browser's
// patterns, the target pane's copy of a larger database's result, the
// records and the limit of "link to all", the link-editing walk; and the
// writer's "link to all" and its check of the links an edit was made on.
#include "link_creation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_file_system.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/result_bitmap.h"

namespace tolmeris::links {
namespace {

RigaLegame line(const std::string& text, const std::string& code, int32_t type, int32_t group) {
  RigaLegame l;
  l.text = text;
  l.fieldCode = code;
  l.type = type;
  l.group = group;
  return l;
}

// A caption, then field TIT over three wrapped lines, then field DAT.
std::vector<RigaLegame> lines() {
  return {line("Titolo: ", "", 0, 0), line("Decreto legis", "TIT", 1, 0), line("lativo del  ", "TIT", 1, 1),
          line("presidente", "TIT", 1, 2), line("12/03/1998", "DAT", 10, 3)};
}

TEST(LinkOrigin, TheSpanOfASelectionOverTheLinesOfOneField) {
  const std::vector<RigaLegame> ls = lines();
  using S = TrattoSelezionato;
  struct Case {
    const char* name;
    std::vector<S> selections;
    EsitoSelezione result;
    SpanOrigine span;
  };
  const Case cases[] = {
      {"nothing selected", {{}, {}, {}, {}, {}}, EsitoSelezione::none, {}},
      {"a word of the first line", {{}, {8, 5}, {}, {}, {}}, EsitoSelezione::span, {"TIT", 1, 8, "legis"}},
      // Over a wrapped row, the offset counting the field's lines before the
      // first selected one and the trailing blanks dropped.
      {"over two lines, blanks dropped",
       {{}, {}, {7, 5}, {0, 4}, {}},
       EsitoSelezione::span,
       {"TIT", 1, 13 + 7, "del  pres"}},
      {"three lines", {{}, {8, 5}, {0, 12}, {0, 3}, {}}, EsitoSelezione::span, {"TIT", 1, 8, "legislativo del  pre"}},
      {"blanks alone keep an empty text", {{}, {}, {10, 2}, {}, {}}, EsitoSelezione::span, {"TIT", 1, 23, ""}},
      {"from one field into the next", {{}, {}, {}, {5, 5}, {0, 2}}, EsitoSelezione::severalFields, {}},
      {"starting on a caption", {{0, 3}, {0, 4}, {}, {}, {}}, EsitoSelezione::severalFields, {}},
      {"in a date field", {{}, {}, {}, {}, {0, 2}}, EsitoSelezione::notSelectable, {}},
      // Only the run from the first selected line counts.
      {"a second run apart is not taken", {{}, {0, 7}, {}, {0, 3}, {}}, EsitoSelezione::span, {"TIT", 1, 0, "Decreto"}},
  };
  for (const Case& c : cases) {
    SpanOrigine got;
    EXPECT_EQ(spanDaSelezione(ls, c.selections, &got), c.result) << c.name;
    if (c.result == EsitoSelezione::span) EXPECT_EQ(got, c.span) << c.name;
  }
  EXPECT_EQ(testoSelezionato(ls, std::vector<S>{{}, {}, {7, 5}, {0, 4}, {}}), "del  pres");
  // A selection past the line's end takes what there is.
  EXPECT_EQ(testoSelezionato(ls, std::vector<S>{{}, {}, {}, {6, 50}, {}}), "ente");
}

TEST(LinkOrigin, TypesThatTakeNoSpanLink) {
  for (int32_t t = 0; t <= 32; ++t) {
    const bool refused = t == 9 || t == 10 || t == 11 || t == 13 || t == 15 || t == 16 || t == 18 ||
                         (t >= 21 && t <= 25) || t == 30 || t == 31;
    EXPECT_EQ(campoSelezionabile(t), !refused) << t;
  }
}

TEST(LinkOrigin, TheWordUnderAPoint) {
  const std::string text = "art. 3-bis, comma(2)";
  struct Case {
    size_t at;
    std::optional<TrattoSelezionato> word;
  };
  const Case cases[] = {{0, TrattoSelezionato{0, 3}},  {2, TrattoSelezionato{0, 3}},  {3, std::nullopt},
                        {4, std::nullopt},              {5, TrattoSelezionato{5, 1}},  {8, TrattoSelezionato{7, 3}},
                        {12, TrattoSelezionato{12, 5}}, {18, TrattoSelezionato{18, 1}}, {40, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parolaAttorno(text, c.at), c.word) << c.at;
}

TEST(FileBrowser, PatternsOfFoldersDrivesAndFiles) {
  EXPECT_EQ(cartellaModello("c:\\docs\\*.txt"), "c:\\docs\\");
  EXPECT_EQ(estensioneModello("c:\\docs\\*.txt"), "txt");
  EXPECT_EQ(estensioneModello("c:\\do.cs\\*"), "");
  EXPECT_EQ(estensioneModello("c:\\*.html"), "htm");
  EXPECT_EQ(modelloCartella("c:\\docs\\*.txt", "leggi"), "c:\\docs\\leggi\\*.txt");
  EXPECT_EQ(modelloCartella("c:\\docs\\leggi\\*.txt", ".."), "c:\\docs\\*.txt");
  EXPECT_EQ(modelloCartella("c:\\docs\\*.*", ".."), "c:\\*.*");
  EXPECT_EQ(modelloCartella("c:\\*.*", ".."), "c:\\*.*");
  EXPECT_EQ(modelloUnita("c:\\docs\\*.doc", 'd'), "d:\\*.doc");
  EXPECT_EQ(percorsoFile("c:\\docs\\*.txt", "a.txt"), "c:\\docs\\a.txt");
  // A folder or a file whose path would pass the platform's limit is refused.
  const std::string deep = "c:\\" + std::string(240, 'd') + "\\*.txt";
  EXPECT_EQ(modelloCartella(deep, std::string(20, 'e')), std::nullopt);
  EXPECT_EQ(percorsoFile(deep, std::string(30, 'f') + ".txt"), std::nullopt);
  EXPECT_TRUE(modelloCartella(deep, "..").has_value());

  EXPECT_TRUE(corrispondeModello("c:\\*.txt", "Nota.TXT"));
  EXPECT_FALSE(corrispondeModello("c:\\*.txt", "nota.doc"));
  EXPECT_TRUE(corrispondeModello("c:\\*.*", "LEGGIMI"));
  EXPECT_TRUE(corrispondeModello("c:\\a?c*.d*", "abc123.doc"));
  EXPECT_FALSE(corrispondeModello("c:\\a?c*.d*", "ab.doc"));

  EXPECT_EQ(larghezzaColonna(450), 112);
  EXPECT_EQ(larghezzaColonna(60), 60);
  EXPECT_EQ(larghezzaColonna(0), 0);
}

TEST(TargetPane, TheCopyOfALargerDatabasesResultHoldsItWhole) {
  // The origin database has 10 records, the folder's 100; its bitmap, shorter
  // than it should be, names records 3 and 97.
  std::vector<uint8_t> folder(results::bitmapSize(101), 0);
  results::include(folder, 3);
  results::include(folder, 97);
  RisultatoPannello pane;
  pane.bitmap.assign(results::bitmapSize(11), 0xff);
  copiaRisultato(&pane, folder, 101, 2);
  EXPECT_EQ(pane.bitmap.size(), results::bitmapSize(101));
  EXPECT_EQ(results::records(pane.bitmap, 100), (std::vector<int32_t>{3, 97}));
  EXPECT_EQ(pane.position, 1);
  // A folder bitmap shorter than its database is read as far as it goes,
  // and a longer one only within the database's records.
  std::vector<uint8_t> shortOne(2, 0xff), longOne(40, 0xff);
  copiaRisultato(&pane, shortOne, 101, 16);
  EXPECT_EQ(results::countRecords(pane.bitmap, 100), 16);
  copiaRisultato(&pane, longOne, 21, 20);
  EXPECT_EQ(pane.bitmap.size(), 3u);
  EXPECT_EQ(results::nthRecord(pane.bitmap, 21), 0);
  copiaRisultato(&pane, {}, 1, 0);
  EXPECT_EQ(pane.position, 0);
}

TEST(LinkToAll, TheLimitAndTheRecordsLinked) {
  EXPECT_FALSE(troppiPerCollegaTutti(9523, 0));
  EXPECT_TRUE(troppiPerCollegaTutti(9524, 0));
  // A span of "abc" (4 bytes with its zero): 109 a link.
  EXPECT_FALSE(troppiPerCollegaTutti(9174, 4));
  EXPECT_TRUE(troppiPerCollegaTutti(9175, 4));

  std::vector<uint8_t> bitmap(results::bitmapSize(31), 0);
  for (int32_t r : {2, 5, 7, 30}) results::include(bitmap, r);
  EXPECT_EQ(destinazioniTutti(bitmap, 4, 30, true, 5), (std::vector<int32_t>{2, 7, 30}));
  EXPECT_EQ(destinazioniTutti(bitmap, 4, 30, false, 5), (std::vector<int32_t>{2, 5, 7, 30}));
  EXPECT_EQ(destinazioniTutti(bitmap, 2, 30, false, 5), (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(destinazioniTutti(bitmap, 4, 6, false, 0), (std::vector<int32_t>{2, 5}));
}

TEST(LinkEditing, TheWalkPassesOverDeletedLinks) {
  ScorrimentoLegami one(1);
  EXPECT_FALSE(one.next());
  EXPECT_FALSE(one.previous());
  EXPECT_FALSE(one.remove());
  EXPECT_TRUE(one.allDeleted());

  // Deleting the middle one of three shows the first; the first of three the second.
  ScorrimentoLegami three(3);
  ASSERT_TRUE(three.next());
  EXPECT_TRUE(three.remove());
  EXPECT_EQ(three.current(), 0u);
  EXPECT_TRUE(three.next());
  EXPECT_EQ(three.current(), 2u);
  ScorrimentoLegami first(3);
  EXPECT_TRUE(first.remove());
  EXPECT_EQ(first.current(), 1u);
  // At the last undeleted link the walk stays.
  ScorrimentoLegami tail(4);
  tail.next();
  tail.next();
  tail.next();
  EXPECT_TRUE(tail.remove());  // 3 gone: 2 shown
  EXPECT_EQ(tail.current(), 2u);
  EXPECT_FALSE(tail.next());
  EXPECT_EQ(tail.current(), 2u);
  EXPECT_TRUE(tail.remove());
  EXPECT_TRUE(tail.remove());
  EXPECT_FALSE(tail.remove());
  EXPECT_TRUE(tail.allDeleted());
}

// A writable file held in memory.
struct Bytes {
  explicit Bytes(std::string b) { fs.put("f", std::move(b)); file = fs.open("f", OpenMode::readWrite); }
  std::string bytes() const { return fs.get("f"); }
  test::MemoryFileSystem fs;
  std::unique_ptr<File> file;
};

Link recordLink(const std::string& label, int32_t record) {
  Link l;
  l.label = label;
  l.database = "Leggi";
  l.record = record;
  return l;
}

TEST(LinkToAllWriter, OneLinkPerTargetChainedBehindTheWorkFile) {
  Bytes w(std::string{});
  File& work = *w.file;
  ASSERT_EQ(appendToWorkFile(work, recordLink("uno", 9)), WriteResult::done);
  Link model;
  model.kind = kSpanToRecord;
  model.code = "TIT";
  model.spanOffset = 4;
  model.span = "legge";
  model.label = "cita";
  model.database = "Sentenze";
  const int32_t targets[] = {3, 8, 12};
  ASSERT_EQ(appendAllToWorkFile(work, model, targets), WriteResult::done);
  const auto read = workFileLinks(w.bytes());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 4u);
  EXPECT_EQ((*read)[0], recordLink("uno", 9));
  for (size_t i = 0; i < 3; ++i) {
    Link expected = model;
    expected.record = targets[i];
    EXPECT_EQ((*read)[i + 1], expected);
  }
  // Each record names the next, the last none.
  const std::string bytes = w.bytes();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t size = unpackLong(data + at);
    const int32_t next = unpackLong(data + at + size - 4);
    EXPECT_EQ(next, i < 3 ? static_cast<int32_t>(at + size) : -1) << i;
    at += static_cast<size_t>(size);
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(appendAllToWorkFile(work, model, {}), WriteResult::nothing);
  EXPECT_EQ(w.bytes(), bytes);
}

TEST(LinkEditWriter, AnEditMadeOnLinksChangedMeanwhileWritesNothing) {
  // A chain of three links at 0, 105, 210.
  std::string chain;
  for (int i = 0; i < 3; ++i) chain += encodeLink(recordLink("l" + std::to_string(i), i + 1), i < 2 ? (i + 1) * 105 : -1);
  std::vector<Link> read;
  {
    test::MemoryFile f(chain);
    ASSERT_EQ(readLinks(f, 0, &read), ChainRead::ok);
  }
  const auto edits = [&](size_t removed) {
    std::vector<LinkEdit> out(read.size());
    out[removed].action = LinkAction::remove;
    return out;
  };
  // As read: the second is deleted.
  {
    Bytes b(chain);
    File& f = *b.file;
    ASSERT_EQ(editLinks(f, 0, edits(1), read), WriteResult::done);
    std::vector<Link> after;
    ASSERT_EQ(readLinks(f, 0, &after), ChainRead::ok);
    EXPECT_EQ(after, (std::vector<Link>{read[0], read[2]}));
  }
  // Another user deleted the first meanwhile: deleting "the second" would
  // delete the third. Nor may a relabelled link be taken for the one read.
  struct Change {
    const char* name;
    size_t at;    // the byte changed
    char value;
  };
  const Change changes[] = {{"the first deleted", 4, 0}, {"the first relabelled", 17, 'X'}};
  for (const Change& c : changes) {
    std::string changed = chain;
    changed[c.at] = c.value;
    Bytes b(changed);
    EXPECT_EQ(editLinks(*b.file, 0, edits(1), read), WriteResult::changedMeanwhile) << c.name;
    EXPECT_EQ(b.bytes(), changed) << c.name;
  }
  // A link another user committed behind the last is left as it is.
  std::string longer = chain;
  packLong(315, reinterpret_cast<uint8_t*>(longer.data()) + 315 - 4);
  longer += encodeLink(recordLink("new", 4), -1);
  Bytes b(longer);
  File& f = *b.file;
  EXPECT_EQ(editLinks(f, 0, edits(2), read), WriteResult::done);
  std::vector<Link> after;
  ASSERT_EQ(readLinks(f, 0, &after), ChainRead::ok);
  EXPECT_EQ(after, (std::vector<Link>{read[0], read[1], recordLink("new", 4)}));
}

}  // namespace
}  // namespace tolmeris::links
