// The record display under Wine: a record read from a fixture database and
// composed (plain and coded texts), painted into a window, printed on the
// test prefix's PostScript printer, and the layout files' operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <atomic>

#include "database_builder.h"
#include "record_display.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/code_page.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"
#include "win_test_support.h"

namespace tolmeris::display {
namespace {

using test::MessageLog;
using test::Session;

constexpr int kCode = 3;
constexpr char kPrintFile[] = "T:\\print\\tolmeris.ps";

// Field numbers follow the order of the fields.
enum Field { kTip = 1, kNum, kDat, kTit, kTxt, kRif, kLnk, kCol, kImp };

std::vector<definition::FieldEntry> archiveFields() {
  return {test::field(kTip, "Tipo atto", "TIP", kTable, 30),
          test::field(kNum, "Numero", "NUM", kAlphanumeric, 6),
          test::field(kDat, "Data", "DAT", kDate, 8),
          test::field(kTit, "Titolo", "TIT", kAlphanumeric, 200),
          test::field(kTxt, "Testo", "TXT", kFullText, 0),
          test::field(kRif, "Riferimenti", "RIF", kLawReference, 300),
          test::field(kLnk, "Relazioni", "LNK", kNormativeLink, 540),
          test::field(kCol, "Sentenza", "COL", kDbLink, 40),
          test::field(kImp, "Spesa", "IMP", kCurrency, 12)};
}

// The act that record 1 holds and one that cites it from another record.
const std::string kOwnAct = "1009511300045000000000000";
const std::string kCitedAct = "5009503120045000000003002";
const std::string kCitingAct = "4009602150012000000000000";

std::string normativeItem(const std::string& other, const std::string& own, char digit) {
  std::string a = other, b = own;
  a.resize(26, ' ');
  b.resize(26, ' ');
  return a + b + digit + ' ';
}

// A small generated legislative archive: record 1 as the tests expect it,
// the others made up from a fixed seed.
std::vector<test::FixtureRecord> archiveRecords(int count) {
  std::vector<test::FixtureRecord> records;
  records.push_back({{"Legge", "45", "30111995", "Norme in materia di tutela del paesaggio e dei beni culturali",
                      "Art. 1. La presente legge detta norme per la tutela del paesaggio, dei centri storici e dei "
                      "beni culturali della Repubblica, in attuazione degli articoli 9 e 117 della Costituzione.\r\n"
                      "Art. 2. Le regioni provvedono entro sei mesi.",
                      kCitedAct + "\r\n" + "2LO8506300003000000010000", normativeItem(kCitedAct, kOwnAct, '1'),
                      "Corte cost. 12/1996\r\nCorte cost. 7/1998", "0001500000"}});
  const char* kinds[] = {"Legge", "Decreto legislativo", "Decreto del Presidente della Repubblica", "Decreto legge"};
  const char* subjects[] = {
      "ordinamento degli enti locali", "tutela delle acque", "finanza regionale", "lavori pubblici",
      "istruzione universitaria",      "sanit\xE0 pubblica"};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 2; i <= count; ++i) {
    char date[9], number[8], amount[11], key[26];
    std::snprintf(date, sizeof date, "%02u%02u19%02u", 1 + next(28), 1 + next(12), 70 + next(29));
    std::snprintf(number, sizeof number, "%u", 1 + next(900));
    std::snprintf(amount, sizeof amount, "%010u", next(90000000));
    std::snprintf(key, sizeof key, "%c00%.2s%.2s%.2s%04u000000%03u000", "1456"[next(4)], date + 6, date + 2, date,
                  1 + next(300), next(20));
    std::string text;
    for (int a = 1; a <= 3 + static_cast<int>(next(4)); ++a) {
      text += "Art. " + std::to_string(a) + ". Le disposizioni in materia di " + subjects[next(6)] +
              " si applicano secondo i principi della legge " + std::to_string(1 + next(400)) + " del 19" +
              std::to_string(50 + next(40)) + ", come modificata dal presente atto.\r\n";
    }
    records.push_back(
        {{kinds[next(4)], number, date, std::string("Disposizioni urgenti in materia di ") + subjects[next(6)], text,
          key, normativeItem(key, kOwnAct, static_cast<char>('0' + next(3))), "Corte cost. 3/1999", amount}});
  }
  return records;
}

layout::PackedFont font(const char* face, int16_t points, int16_t weight = 400, bool italic = false) {
  layout::PackedFont f = layout::defaultFont();
  f.face = face;
  f.height = points;
  f.weight = weight;
  f.italic = italic ? 1 : 0;
  return f;
}

layout::SubItem entry(const char* code, const char* label = "", const char* separator = "",
                      layout::PackedFont value = font("Times New Roman", 11)) {
  layout::SubItem s;
  s.code = code;
  s.firstText = label;
  s.firstFont = font("Arial", 10, 700);
  s.valueFont = value;
  s.secondText = separator;
  s.secondFont = font("Arial", 10);
  return s;
}

layout::Item paragraph(const char* header, std::vector<layout::SubItem> entries, uint8_t align = kAlignLeft,
                       uint16_t before = 4) {
  layout::Item p;
  p.text = header;
  p.font = font("Arial", 10, 700);
  p.colour = 0x00800000;  // dark blue
  p.byte184 = align;
  p.byte185 = kAlignLeft;
  p.firstWord = before;
  p.word186 = 2;
  p.subItems = std::move(entries);
  return p;
}

// The layout of the archive: the act's heading centred, its title, text,
// references, relations, the linked judgement and the expense.
layout::LayoutEntry archiveLayout() {
  layout::LayoutEntry l;
  l.name = "Atti";
  l.pageWidth = 210;
  l.pageHeight = 297;
  l.topMargin = l.bottomMargin = 25;
  l.leftMargin = l.rightMargin = 30;
  l.word302 = 150;
  l.word304 = 247;
  l.fieldCode = "TIT";
  l.items.push_back(paragraph("",
                              {entry("TIP", "", " n. ", font("Times New Roman", 14, 700)),
                               entry("NUM", "", " del ", font("Times New Roman", 14, 700)),
                               entry("DAT", "", "", font("Times New Roman", 14, 700))},
                              kAlignCentre, 0));
  l.items.push_back(paragraph("", {entry("TIT", "", "", font("Times New Roman", 12, 400, true))}, kAlignCentre));
  l.items.push_back(paragraph("Testo", {entry("TXT")}));
  l.items.push_back(paragraph("Riferimenti normativi", {entry("RIF")}));
  l.items.push_back(paragraph("Relazioni", {entry("LNK")}));
  l.items.push_back(paragraph("", {entry("COL", "Sentenze collegate: ")}));
  l.items.push_back(paragraph("", {entry("IMP", "Spesa autorizzata: euro ")}, kAlignRight));
  return l;
}

std::string le32(int32_t v) {
  char b[4];
  packLong(v, b);
  return std::string(b, 4);
}

// find<n>.ind of the relations field: the act of record 1 is cited by another act.
std::string relationsIndex() {
  std::string index;
  auto record = [&](const std::string& item, int32_t postings) {
    std::string r = item;
    r.resize(54, ' ');
    index += r + le32(postings) + std::string(13, '\0');
  };
  record(normativeItem(kCitedAct, kOwnAct, '1'), 0);
  record(normativeItem(kOwnAct, kCitingAct, '2'), 4);
  index += '\x1A';
  return index;
}

class RecordDisplay : public ::testing::Test {
 protected:
  void open(bool coded, const char* profile = "Administrator") {
    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Atti";
    db.fields = archiveFields();
    db.textsCoded = coded;
    db.records = archiveRecords(40);
    test::writeFixtureDatabase(dir_.path(), db);
    const std::string folder = databaseFolder(dir_.path(), kCode) + "\\";
    test::writeFile(folder + "flayout.def", layout::writeLayoutFile({archiveLayout()}));
    std::string links = le32(1);
    std::string name = "Sentenza", target = "Sentenze";
    name.resize(30, '\0');
    target.resize(20, '\0');
    test::writeFile(folder + "dblink.inf", links + name + target);
    test::writeFile(folder + "find" + std::to_string(kLnk) + ".ind", relationsIndex());
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(kCode);
    session_.setLanguage(kLanguageItalian);
    resources_ = LoadLibraryA("pelith.dll");
    {
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = resources_;
      std::snprintf(s->profileName, sizeof s->profileName, "%s", profile);
      std::snprintf(s->databaseName, sizeof s->databaseName, "Atti");
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
    if (coded) {
      ASSERT_EQ(criptoAlbero(session_.handle()), 1);
    }
    window_ = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
  }

  void TearDown() override {
    if (window_) DestroyWindow(window_);
    win::Locked<SessioneDB> s(session_.handle());
    if (s->fieldTable) GlobalFree(s->fieldTable);
    if (s->layout) GlobalFree(s->layout);
    win::releaseCommitted(s->currentResult);
    win::releaseCommitted(s->previousResult);
    if (s->decodeTree) freeRamo(s->decodeTree);
    s->fieldTable = s->layout = nullptr;
    s->currentResult = s->previousResult = nullptr;
    s->decodeTree = nullptr;
    if (resources_) FreeLibrary(resources_);
  }

  records::RecordPnt entryOf(int32_t record) {
    const std::string pnt = test::readFile(databaseFileName(dir_.path(), kCode, "fpnt.pnt"));
    return records::unpackPnt(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pnt.data()) + (record - 1) * 30, 30));
  }

  std::optional<TestoRecord> read(int32_t record, const OpzioniComposizione& options = {}) {
    const records::RecordPnt e = entryOf(record);
    return leggiTestoRecord(session_.handle(), window_, window_, e.textOffset, e.textLength, record, options);
  }

  test::TempDir dir_;
  Session session_;
  HMODULE resources_ = nullptr;
  HWND window_ = nullptr;
};

// The texts of each field's value nodes, one line per row.
std::map<std::string, std::string> valuesByField(const ListaRighe& list) {
  std::map<std::string, std::string> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const RigaVisualizzazione& n = list[i];
    if (n.kind == 0) continue;
    std::string& v = out[n.fieldCode];
    if (!v.empty()) v += i > 0 && list[i - 1].group != n.group ? "\n" : "";
    v += n.text;
  }
  return out;
}

TEST_F(RecordDisplay, ComposesPlainAndCodedRecords) {
  for (bool coded : {false, true}) {
    SCOPED_TRACE(coded ? "coded" : "plain");
    MessageLog log;
    open(coded);
    const auto shown = read(1);
    ASSERT_TRUE(shown) << ::testing::PrintToString(log.codes());
    EXPECT_EQ(shown->titolo, "Norme in materia di tutela del paesaggio e dei beni culturali");
    char title[128] = {};
    GetWindowTextA(window_, title, sizeof title);
    EXPECT_EQ(shown->titolo, title);
    const ListaRighe& list = shown->righe;
    auto v = valuesByField(list);
    EXPECT_EQ(v["TIP"], "Legge");
    EXPECT_EQ(v["DAT"], "30/11/1995");
    EXPECT_EQ(v["RIF"], "D.P.R. 12 marzo 1995 n. 45, art. 3 (2)\nl. reg. Lombardia 30 giugno 1985 n. 3, art. 10");
    EXPECT_EQ(v["LNK"], "abroga D.P.R. 12 marzo 1995 n. 45, art. 3 (2)\nmodificato da D.L. 15 febbraio 1996 n. 12");
    EXPECT_EQ(v["COL"], "Corte cost. 12/1996\nCorte cost. 7/1998");
    EXPECT_EQ(v["IMP"], "1.500.000");
    for (const auto& n : list) {
      if (n.fieldCode == "COL") {
        EXPECT_EQ(n.linkedDatabase, "Sentenze");
      }
      if (n.fieldCode == "TIT") {
        EXPECT_EQ(n.font.face, "Times New Roman");
      }
    }
    EXPECT_EQ(list[0].alignment, kAlignCentre);
    EXPECT_EQ(list.back().alignment, kAlignRight);
    EXPECT_EQ(list.back().text, "1.500.000");

    // The text was broken into rows no wider than the page's text width.
    HDC dc = GetDC(window_);
    const auto layout = layoutSessione(session_.handle());
    const int32_t width = larghezzaTestoPixel(dc, *layout);
    EXPECT_GT(width, 400);
    GdiMeasurer m(dc);
    int textRows = 0;
    for (size_t i = 0; i < list.size();) {
      const size_t end = rowEnd(list, i);
      int32_t total = 0;
      for (size_t k = i; k < end; ++k) total += m.width(list[k].font, list[k].text);
      if (list[i].fieldCode == "TXT") ++textRows;
      EXPECT_LE(total, width) << list[i].text;
      i = end;
    }
    EXPECT_GE(textRows, 3);
    ReleaseDC(window_, dc);
    EXPECT_TRUE(log.codes().empty());
    TearDown();
  }
}

// The record's links from tethra are marked on the value lines of their
// field: a stretch over a wrapped row on both rows, a stretch after a CR LF
// where the running sum of the lines puts it, a whole-record link nowhere.
TEST_F(RecordDisplay, LinkedStretchesAreMarkedAcrossRowsAndAfterALineBreak) {
  MessageLog log;
  open(false);
  const auto plain = read(1);
  ASSERT_TRUE(plain);
  std::vector<size_t> lines;
  for (size_t i = 0; i < plain->righe.size(); ++i) {
    if (plain->righe[i].fieldCode == "TXT") lines.push_back(i);
  }
  // The first article wraps; the second starts after the CR LF.
  ASSERT_GE(lines.size(), 3u);
  const std::string& first = plain->righe[lines[0]].text;
  size_t beforeSecond = 0, second = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (plain->righe[lines[k]].text.rfind("Art. 2.", 0) == 0) {
      second = k;
      break;
    }
    beforeSecond += plain->righe[lines[k]].text.size();
  }
  ASSERT_GT(second, 1u);
  FileSystem& fs = test::platformFileSystem();
  const std::string work = dir_.file("link.tmp");
  test::writeFile(work, "");
  {
    auto w = fs.open(work, OpenMode::readWrite);
    links::Link across;
    across.kind = links::kSpanToRecord;
    across.code = "TXT";
    across.spanOffset = static_cast<int32_t>(first.size()) - 4;
    across.span = "wrapped";
    across.database = "Atti";
    across.record = 3;
    links::Link after = across;
    after.spanOffset = static_cast<int32_t>(beforeSecond + std::string("Art. 2. Le ").size());
    after.span = "regioni";
    links::Link whole;
    whole.database = "Atti";
    whole.record = 2;
    for (const links::Link& l : {across, after, whole}) {
      ASSERT_EQ(links::appendToWorkFile(*w, l), links::WriteResult::done);
    }
  }
  {
    auto p = fs.open(databaseFileName(dir_.path(), kCode, "fpnt.pnt"), OpenMode::readWrite);
    auto l = fs.open(databaseFileName(dir_.path(), kCode, "pntlink.pnt"), OpenMode::openOrCreate);
    auto w = fs.open(work, OpenMode::read);
    ASSERT_EQ(links::commitLinks(*p, *l, *w, 1), links::WriteResult::done);
  }
  const auto linked = read(1);
  ASSERT_TRUE(linked);
  ASSERT_EQ(linked->righe.size(), plain->righe.size());
  const auto spans = [&](size_t k) { return linked->righe[lines[k]].links; };
  // "wrapped" is seven characters: four end the first row, three start the next.
  EXPECT_EQ(spans(0), (std::vector<Span>{{static_cast<int32_t>(first.size()) - 4, 4}}));
  EXPECT_EQ(spans(1), (std::vector<Span>{{0, 3}}));
  EXPECT_EQ(spans(second), (std::vector<Span>{{11, 7}}));
  EXPECT_EQ(linked->righe[lines[second]].text.substr(11, 7), "regioni");
  size_t marked = 0;
  for (const auto& n : linked->righe) marked += n.links.size();
  EXPECT_EQ(marked, 3u);
  EXPECT_TRUE(log.codes().empty());

  // A click on the second piece of the wrapped stretch follows its link
  // through tethra's ViewLink: the link viewer opens on record 3 of "Atti",
  // and closing it gives the viewer's 1.
  bool seen = false;
  {
    std::atomic<bool> done{false};
    const DWORD thread = GetCurrentThreadId();
    const auto visibleDialog = [thread] {
      HWND found = nullptr;
      EnumThreadWindows(
          thread,
          [](HWND w, LPARAM found) CALLBACK {
            char name[16] = {};
            GetClassNameA(w, name, sizeof name);
            if (std::string(name) != "#32770" || !IsWindowVisible(w)) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&found));
      return found;
    };
    // Every dialog still open after the viewer's Cancel (a message box, a
    // viewer slow to close) is cancelled too until the click returns, so the
    // test never waits on a dialog that nobody closes.
    std::thread closer([&] {
      HWND viewer = nullptr;
      for (; !viewer && !done; Sleep(25)) viewer = visibleDialog();
      if (viewer) {
        Sleep(150);
        seen = GetDlgItem(viewer, IDC_LINK_VIEW_CAPTION) != nullptr;
        PostMessageA(viewer, WM_COMMAND, IDCANCEL, 0);
      }
      for (; !done; Sleep(100)) {
        if (HWND left = visibleDialog()) PostMessageA(left, WM_COMMAND, IDCANCEL, 0);
      }
    });
    EXPECT_EQ(seguiLinkCliccato(session_.handle(), window_, 1, linked->righe, {lines[1], 0}), 1);
    done = true;
    closer.join();
  }
  EXPECT_TRUE(seen);
  // The viewer composes its caption from "S065"; no message is shown.
  for (const std::string& code : log.codes()) EXPECT_EQ(code, "S065");
  // A stretch that no link covers any more follows nothing.
  log.clear();
  ListaRighe moved = linked->righe;
  moved[lines[1]].links = {{40, 2}};
  EXPECT_EQ(seguiLinkCliccato(session_.handle(), window_, 1, moved, {lines[1], 0}), 1);
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(RecordDisplay, HiddenFieldsDamagedEntriesAndTheRecordTitle) {
  MessageLog log;
  open(false, "Ospite");  // a profile without rights on the database sees none of its fields
  const auto hidden = read(2);
  ASSERT_TRUE(hidden);
  for (const auto& n : hidden->righe) EXPECT_EQ(n.kind, 0) << n.text;
  {
    win::Locked<SessioneDB> s(session_.handle());
    std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
  }
  // A query that restricts nothing: cordin names every field, and the record shows whole.
  OpzioniComposizione query;
  query.conQuery = true;
  const auto whole = read(2), queried = read(2, query);
  ASSERT_TRUE(whole && queried);
  EXPECT_EQ(queried->righe, whole->righe);
  EXPECT_GT(whole->righe.size(), 10u);

  const records::RecordPnt e = entryOf(2);
  EXPECT_FALSE(leggiTestoRecord(session_.handle(), window_, window_, e.textOffset, 1 << 24, 2));
  EXPECT_FALSE(leggiTestoRecord(session_.handle(), window_, window_, e.textOffset, 0x7FFFFFFF, 2));
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"F002", "F002"}));

  // Without a title field the window is titled with the record's number.
  layout::LayoutEntry l = archiveLayout();
  l.fieldCode = "0";
  {
    win::Locked<SessioneDB> s(session_.handle());
    GlobalFree(s->layout);
    s->layout = bloccoDaLayout(l);
  }
  EXPECT_EQ(read(2)->titolo, "record 2");
}

// Damaged data met while reading a record is reported with the file it came
// from; nothing is shown.
TEST_F(RecordDisplay, DamagedPointersTextsAndLinkListsAreReported) {
  for (bool coded : {false, true}) {
    SCOPED_TRACE(coded ? "coded" : "plain");
    MessageLog log;
    open(coded);
    const records::RecordPnt e = entryOf(1);
    struct Case {
      const char* what;
      LONG offset, length;
      const char* file;
    };
    std::vector<Case> cases = {{"a pointer entry of length 0", e.textOffset, 0, "fpnt.pnt"},
                               {"a pointer entry before the store", -1, e.textLength, "fpnt.pnt"}};
    if (coded) cases.push_back({"a coded text shorter than its bit count", e.textOffset, 2, "ftext.ind"});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      log.clear();
      EXPECT_FALSE(leggiTestoRecord(session_.handle(), window_, window_, c.offset, c.length, 1));
      ASSERT_EQ(log.codes(), std::vector<std::string>{"F003"});
      EXPECT_EQ(log.lines()[0], "code\tF003\t" + databaseFileName(dir_.path(), kCode, c.file) + "\t");
    }
    TearDown();
  }
  MessageLog log;
  open(false);
  test::writeFile(databaseFileName(dir_.path(), kCode, "dblink.inf"), std::string((1u << 20) + 1, '\0'));
  EXPECT_FALSE(read(1));
  ASSERT_EQ(log.codes(), std::vector<std::string>{"F003"});
  EXPECT_EQ(log.lines()[0], "code\tF003\t" + databaseFileName(dir_.path(), kCode, "dblink.inf") + "\t");
}

// Saves the window's client area as a BMP when TOLMERIS_PICTURES names a folder.
void savePicture(HWND window, const char* name) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  if (!folder) return;
  RECT r{};
  GetClientRect(window, &r);
  HDC dc = GetDC(window);
  HDC memory = CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = r.right;
  info.bmiHeader.biHeight = r.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  const DWORD stride = ((r.right * 3 + 3) / 4) * 4;
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info.bmiHeader;
  header.bfSize = header.bfOffBits + stride * r.bottom;
  if (FILE* out = std::fopen((std::string(folder) + "\\" + name).c_str(), "wb")) {
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    std::fwrite(bits, stride * r.bottom, 1, out);
    std::fclose(out);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, dc);
}

struct Painted {
  const ListaRighe* list;
  AreaTesto area;
};

LRESULT CALLBACK paintedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    auto* p = reinterpret_cast<Painted*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (p) disegnaTestoRecord(dc, *p->list, 0, p->area);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool hasPixel(HWND window, COLORREF colour) {
  RECT r{};
  GetClientRect(window, &r);
  HDC dc = GetDC(window);
  bool found = false;
  for (int y = 0; y < r.bottom && !found; y += 1) {
    for (int x = 0; x < r.right && !found; x += 1) found = GetPixel(dc, x, y) == colour;
  }
  ReleaseDC(window, dc);
  return found;
}

TEST_F(RecordDisplay, PaintsARecordWithAHit) {
  MessageLog log;
  open(true);
  OpzioniComposizione options;
  // A query-term hit on the first word of the title.
  options.marca = [](ListaRighe& list, size_t first, size_t, const Campo& field) {
    if (field.code == "TIT" && list[first].text.size() > 12) list[first].hits.push_back({0, 12});
    return true;
  };
  const auto shown = read(7, options);
  ASSERT_TRUE(shown);
  WNDCLASSA wc{};
  wc.lpfnWndProc = paintedProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "RecordPaintTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "RecordPaintTest", shown->titolo.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                900, 760, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(window);
  Painted painted{&shown->righe, {}};
  HDC dc = GetDC(window);
  painted.area.displayWidth = larghezzaTestoPixel(dc, *layoutSessione(session_.handle()));
  ReleaseDC(window, dc);
  GetClientRect(window, &painted.area.client);
  painted.area.originX = 10;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&painted));
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  MSG msg;
  for (int i = 0; i < 20; ++i, Sleep(20)) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  EXPECT_TRUE(hasPixel(window, RGB(0, 0, 255)));                    // the linked judgement, blue
  EXPECT_TRUE(hasPixel(window, GetSysColor(COLOR_ACTIVECAPTION)));  // the hit's background
  savePicture(window, "record_display.bmp");
  DestroyWindow(window);
  EXPECT_TRUE(log.codes().empty());
}

// A linked stretch is underlined wherever it starts in its node: green pixels
// from the baseline down under the stretch (its letters have no descenders).
TEST(RecordPainting, LinkedStretchesAreUnderlinedWhereverTheyStart) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 100);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RigaVisualizzazione n;
  n.text = "abc mmmmm";
  n.font = layout::defaultFont();
  n.kind = 1;
  AreaTesto area;
  area.displayWidth = 380;
  area.client = {0, 0, 400, 100};
  for (int32_t start : {0, 4}) {
    SCOPED_TRACE(start);
    n.links = {{start, 5}};
    RECT all{0, 0, 400, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    disegnaTestoRecord(dc, {n}, 0, area);
    GdiMeasurer m(dc);
    const FontMeasures f = m.measures(n.font);
    const int32_t left = area.originX + m.width(n.font, n.text.substr(0, start));
    const int32_t right = left + m.width(n.font, n.text.substr(start, 5));
    int underline = 0;
    for (int32_t y = 20 + f.ascent; y < 20 + f.height; ++y) {
      for (int32_t x = left; x < right; ++x) underline += GetPixel(dc, x, y) == RGB(0, 128, 0);
    }
    EXPECT_GT(underline, (right - left) / 2);
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// A double click finds the node under the point as painting placed it: rows
// from below the toolbar, nodes side by side by their alignment, a document
// node as tall as its icon; gaps and the space right of a row hit nothing.
TEST(RecordHitTest, TheNodeUnderAPointIsTheOnePaintedThere) {
  const layout::PackedFont font = layout::defaultFont();
  const auto node = [&](const char* text, int32_t kind, uint8_t alignment, int32_t group) {
    RigaVisualizzazione n;
    n.text = text;
    n.font = font;
    n.kind = kind;
    n.alignment = alignment;
    n.group = group;
    return n;
  };
  const ListaRighe list = {node("Titolo", 0, kAlignLeft, 1), node("Legge quadro", 1, kAlignLeft, 1),
                           node("atto.doc", kKindDocument, kAlignLeft, 2), node("centrato", 0, kAlignCentre, 3)};
  HDC dc = GetDC(nullptr);
  GdiMeasurer m(dc);
  const int32_t height = m.measures(font).height;
  const int32_t title = m.width(font, "Titolo");
  const int32_t centred = m.width(font, "centrato");
  AreaTesto area;
  area.top = 30;
  area.originX = 10;
  area.displayWidth = 600;
  area.client = {0, 0, 700, 500};
  const int32_t first = 30 + 20, second = first + height;
  const int32_t third = second + std::max<int32_t>(height, GetSystemMetrics(SM_CYICON) + 10);
  const struct {
    int32_t x, y;
    std::optional<size_t> node;
  } cases[] = {
      {11, first + 1, 0},
      {10 + title + 2, first + height - 1, 1},
      {600, first + 1, std::nullopt},  // right of the row's nodes
      {12, first - 2, std::nullopt},   // above the first row
      {12, second + GetSystemMetrics(SM_CYICON), 2},
      {(600 - centred) / 2 + 10 + 1, third + 1, 3},
      {12, third + 1, std::nullopt},  // left of the centred node
      {12, third + height + 5, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nodoInPunto(dc, list, 0, area, c.x, c.y), c.node) << c.x << "," << c.y;
  }
  // From a later top node the rows start again below the toolbar.
  EXPECT_EQ(nodoInPunto(dc, list, 3, area, (600 - centred) / 2 + 11, first + 1), std::optional<size_t>(3));
  ReleaseDC(nullptr, dc);
}

int pagesIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return test::printedPages(s.str());
}

// A UTF-8 text as the platform's wide characters.
std::wstring wide(const char* utf8) {
  std::wstring out(64, L'\0');
  out.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), 64)) - 1);
  return out;
}

// Whether `bytes` drawn with `font` shows the same picture as `letters`.
bool drawsAs(HFONT font, const std::string& bytes, const std::wstring& letters) {
  constexpr int kWidth = 600, kHeight = 40;
  HDC screen = GetDC(nullptr);
  HDC dcs[2] = {CreateCompatibleDC(screen), CreateCompatibleDC(screen)};
  HBITMAP bitmaps[2] = {CreateCompatibleBitmap(screen, kWidth, kHeight), CreateCompatibleBitmap(screen, kWidth, kHeight)};
  ReleaseDC(nullptr, screen);
  const RECT all{0, 0, kWidth, kHeight};
  for (int i = 0; i < 2; ++i) {
    SelectObject(dcs[i], bitmaps[i]);
    FillRect(dcs[i], &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(dcs[i], font);
  }
  TextOutA(dcs[0], 2, 2, bytes.data(), static_cast<int>(bytes.size()));
  TextOutW(dcs[1], 2, 2, letters.data(), static_cast<int>(letters.size()));
  bool same = true;
  bool inked = false;
  for (int y = 0; y < kHeight && same; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const COLORREF a = GetPixel(dcs[0], x, y);
      if (a != GetPixel(dcs[1], x, y)) {
        same = false;
        break;
      }
      inked = inked || a != RGB(255, 255, 255);
    }
  }
  for (int i = 0; i < 2; ++i) {
    DeleteDC(dcs[i]);
    DeleteObject(bitmaps[i]);
  }
  return same && inked;
}

// A database's texts are drawn as the letters they were written as, whatever
// the program's language: an Italian record shows its accents in the Greek
// program and a Greek record its letters in the Italian one, through the
// layouts' default face, which a system of the other code page has only in
// its own character set.
TEST(RecordCodePage, ADatabasesTextsAreDrawnInItsOwnCodePage) {
  struct Database {
    const char* name;
    int codePage;
    const char* title;
    const char* text;
  } databases[] = {
      {"italian", 1252, "Città e attività", "È così: la libertà è più forte, perché sì."},
      {"greek", 1253, "Νόμος για το περιβάλλον", "Άρθρο 1. Η προστασία του περιβάλλοντος είναι υποχρέωση."},
  };
  const struct {
    const char* name;
    int32_t language;
  } programs[] = {{"italian", kLanguageItalian}, {"english", kLanguageEnglish}, {"greek", kLanguageGreek}};
  WNDCLASSA wc{};
  wc.lpfnWndProc = paintedProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "RecordPaintTest";
  RegisterClassA(&wc);  // refused when another test registered it first
  for (const auto& db : databases) {
    for (const auto& program : programs) {
      SCOPED_TRACE(std::string(db.name) + " database, " + program.name + " program");
      MessageLog log;
      test::TempDir dir;
      test::FixtureDatabase fixture;
      fixture.code = 5;
      fixture.name = "Atti";
      fixture.fields = {test::field(1, "Titolo", "TIT", kAlphanumeric, 200), test::field(2, "Testo", "TXT", kFullText, 0)};
      fixture.records = {{{*utf8ToCodePage(db.title, db.codePage), *utf8ToCodePage(db.text, db.codePage)}}};
      test::writeFixtureDatabase(dir.path(), fixture);
      // The headings and the values in the layouts' default face.
      layout::LayoutEntry l = test::fixtureLayout(fixture);
      for (layout::Item& item : l.items) {
        item.font = font(layout::kDefaultFace, 12, 700);
        for (layout::SubItem& sub : item.subItems) sub.valueFont = font(layout::kDefaultFace, 12);
      }
      const std::string folder = databaseFolder(dir.path(), fixture.code) + "\\";
      test::writeFile(folder + "flayout.def", layout::writeLayoutFile({l}));
      Session session;
      session.setDatabaseRoot(dir.path());
      session.setLocalRoot(dir.file("local"));
      session.setDatabaseCode(fixture.code);
      session.setLanguage(program.language);
      HMODULE resources = LoadLibraryA("pelith.dll");
      {
        win::Locked<SessioneDB> s(session.handle());
        s->resourceLibrary = resources;
        std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
        std::snprintf(s->databaseName, sizeof s->databaseName, "Atti");
      }
      initLib(nullptr, GetModuleHandleA(nullptr), session.handle());
      ASSERT_EQ(leggiInfo(nullptr, session.handle()), 1);
      HWND window = CreateWindowExA(0, "RecordPaintTest", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 700, 300,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
      ASSERT_TRUE(window);
      const std::string pnt = test::readFile(databaseFileName(dir.path(), fixture.code, "fpnt.pnt"));
      const records::RecordPnt e =
          records::unpackPnt(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pnt.data()), 30));
      const auto shown = leggiTestoRecord(session.handle(), window, window, e.textOffset, e.textLength, 1);
      ASSERT_TRUE(shown);
      const uint8_t set = db.codePage == 1253 ? GREEK_CHARSET : ANSI_CHARSET;
      bool titleSeen = false;
      HDC dc = GetDC(window);
      {
        GdiMeasurer m(dc);
        for (const RigaVisualizzazione& n : shown->righe) {
          EXPECT_EQ(n.font.charSet, set) << n.text;
          m.select(n.font);
          EXPECT_EQ(GetTextCharset(dc), set) << n.text;
          if (n.fieldCode == "TIT" && n.kind != 0) {
            titleSeen = true;
            EXPECT_EQ(n.text, *utf8ToCodePage(db.title, db.codePage));
            EXPECT_TRUE(drawsAs(m.select(n.font), n.text, wide(db.title)));
          }
        }
      }
      ReleaseDC(window, dc);
      EXPECT_TRUE(titleSeen);
      Painted painted{&shown->righe, {}};
      GetClientRect(window, &painted.area.client);
      painted.area.displayWidth = painted.area.client.right - 20;
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&painted));
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
      MSG msg;
      for (int i = 0; i < 10; ++i, Sleep(20)) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      }
      savePicture(window, (std::string("record_") + db.name + "_in_" + program.name + "_program.bmp").c_str());
      DestroyWindow(window);
      {
        win::Locked<SessioneDB> s(session.handle());
        if (s->fieldTable) GlobalFree(s->fieldTable);
        if (s->layout) GlobalFree(s->layout);
        win::releaseCommitted(s->currentResult);
        win::releaseCommitted(s->previousResult);
        s->fieldTable = s->layout = nullptr;
        s->currentResult = s->previousResult = nullptr;
      }
      if (resources) FreeLibrary(resources);
      EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
    }
  }
}

// The width of a layout's text is the page less its margins at the screen's
// resolution, whatever device measures it: the measures kept from call to
// call give each layout its own width, on the default printer and on the
// window's own context while the profile names no default printer (the
// frame forgets the printer's measures when the system says that printer
// settings changed, as a program that changes the default printer does).
TEST(TextWidth, IsThePagesTextWidthAsTheDefaultPrinterStands) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  const struct {
    uint16_t page, left, right;
  } layouts[] = {{210, 20, 20}, {297, 15, 25}, {148, 10, 10}, {210, 100, 100}, {420, 0, 0}};
  // Each layout's width twice, so that a width kept is read as well as taken.
  const auto check = [&](const char* stage) {
    SCOPED_TRACE(stage);
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& l : layouts) {
        layout::LayoutEntry entry;
        entry.pageWidth = l.page;
        entry.leftMargin = l.left;
        entry.rightMargin = l.right;
        const int mm = l.page - l.left - l.right;
        const LONG width = larghezzaTestoPixel(screen, entry);
        EXPECT_NEAR(width, mm * dpi / 25.4, 2.0) << mm << " mm, pass " << pass;
      }
    }
  };
  check("the test printer");
  std::string device(512, '\0');
  device.resize(GetProfileStringA("windows", "Device", "", device.data(), static_cast<DWORD>(device.size())));
  ASSERT_FALSE(device.empty()) << "the test prefix has no default printer";
  {
    // The profile names the printer again however the checks end.
    struct Restore {
      const std::string& device;
      ~Restore() { WriteProfileStringA("windows", "Device", device.c_str()); }
    } restore{device};
    ASSERT_TRUE(WriteProfileStringA("windows", "Device", ""));
    ASSERT_EQ(creaDCStampante(""), nullptr);
    forgetDefaultPrinter();
    check("no default printer");
  }
  forgetDefaultPrinter();
  check("the test printer named again");
  {
    test::LongDefaultPrinter longer;
    ASSERT_TRUE(longer.ok());
    forgetDefaultPrinter();
    check("the test printer under a longer profile value");
  }
  // The profile read again after its while, the measures of the printer
  // named as before are kept.
  Sleep(1100);
  check("the profile read again");
  ReleaseDC(nullptr, screen);
}

TEST_F(RecordDisplay, PrintsOnePageOnTheTestPrinterAndStopsWhenAborted) {
  MessageLog log;
  open(false);
  HDC printer = creaDCStampante("");
  ASSERT_TRUE(printer) << "the test prefix has no default printer";
  DeleteDC(printer);
  EXPECT_TRUE(creaDCStampante("Tolmeris PS") != nullptr);
  EXPECT_EQ(creaDCStampante("Nessuna stampante"), nullptr);
  // A default printer's "device,driver,port" longer than any fixed buffer is read whole.
  {
    test::LongDefaultPrinter longer;
    ASSERT_TRUE(longer.ok());
    HDC padded = creaDCStampante("");
    EXPECT_TRUE(padded != nullptr);
    if (padded) DeleteDC(padded);
  }

  std::remove(kPrintFile);
  {
    LavoroStampa job(session_.handle(), window_, "", "Documento Tolmeris");
    ASSERT_TRUE(job.ok());
    ASSERT_TRUE(job.iniziaPagina());
    TextOutA(job.dc(), job.mmX(30), job.mmY(25), "Tolmeris", 8);
    // A composed record broken into rows of the printed page: each row fits
    // the text width in the printer's own measures.
    const auto shown = read(1);
    ASSERT_TRUE(shown);
    ListaRighe printed = shown->righe;
    const int32_t width = job.mmX(150);
    GdiMeasurer onPaper(job.dc());
    spezzaRigheStampa(printed, 0, onPaper, width);
    EXPECT_GE(printed.size(), shown->righe.size());
    for (size_t i = 0; i < printed.size();) {
      const size_t end = rowEnd(printed, i);
      int32_t total = 0;
      for (size_t k = i; k < end; ++k) total += onPaper.width(printed[k].font, printed[k].text);
      EXPECT_LE(total, width) << printed[i].text;
      i = end;
    }
    int32_t height = 0;
    EXPECT_EQ(altezzaRighe(printed, 0, onPaper, &height), static_cast<int32_t>(printed.back().group));
    EXPECT_GT(height, 0);
    const LavoroStampa::Pagina page = job.pagina();
    EXPECT_GT(page.height, page.width);  // A4 portrait
    job.numeroPagina(1, job.mmX(30), job.mmX(150));
    EXPECT_TRUE(job.finePagina());
  }
  EXPECT_EQ(pagesIn(kPrintFile), 1);
  {
    LavoroStampa job(session_.handle(), window_, "Tolmeris PS", "Documento Tolmeris", DMORIENT_LANDSCAPE);
    ASSERT_TRUE(job.ok());
    EXPECT_GT(job.pagina().width, job.pagina().height);
  }

  std::remove(kPrintFile);
  {
    LavoroStampa job(session_.handle(), window_, "Tolmeris PS", "Documento Tolmeris");
    ASSERT_TRUE(job.ok());
    EXPECT_FALSE(IsWindowEnabled(window_));
    HWND abort = test::findOwnWindow("Tolmeris - Stampa Record");
    ASSERT_TRUE(abort);
    UpdateWindow(abort);
    savePicture(abort, "abort_dialog.bmp");
    EXPECT_TRUE(AbortProc(job.dc(), 0));
    SendMessageA(abort, WM_COMMAND, IDC_ABORT_CANCEL, 0);
    EXPECT_TRUE(stampaAnnullata());
    EXPECT_FALSE(AbortProc(job.dc(), 0));
    EXPECT_FALSE(job.iniziaPagina());
  }
  EXPECT_TRUE(IsWindowEnabled(window_));
  EXPECT_EQ(pagesIn(kPrintFile), 0);
  EXPECT_FALSE(test::findOwnWindow("Tolmeris - Stampa Record"));

  // Layout heights are points: 12 points are 16 pixels at 96 dots per inch,
  // and four times as many dots on a 384-dot printer.
  EXPECT_EQ(fontDelNodo(layout::defaultFont(), 96, 96).lfHeight, -MulDiv(8, 96, 72));
  layout::PackedFont twelve = layout::defaultFont();
  twelve.height = 12;
  EXPECT_EQ(fontDelNodo(twelve, 96, 96).lfHeight, -16);
  EXPECT_EQ(fontDelNodo(twelve, 96, 384).lfHeight, -64);
  twelve.height = -20;  // already in device units of the screen
  EXPECT_EQ(fontDelNodo(twelve, 96, 192).lfHeight, -40);

  // The print dialogs' printer list.
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 200, 200, window_,
                               reinterpret_cast<HMENU>(500), nullptr, nullptr);
  ASSERT_EQ(elencoStampanti(session_.handle(), window_, 500), 1);
  char chosen[64] = {};
  GetWindowTextA(combo, chosen, sizeof chosen);
  EXPECT_STREQ(chosen, "Tolmeris PS");
  EXPECT_TRUE(log.codes().empty());
}

// A page that could not be drawn is reported and its job taken back: no page
// reaches the printer, and the next job prints again.
TEST_F(RecordDisplay, AFailedPageIsReportedAndItsJobTakenBack) {
  MessageLog log;
  open(false);
  std::remove(kPrintFile);
  {
    LavoroStampa job(session_.handle(), window_, "Tolmeris PS", "Documento Tolmeris");
    ASSERT_TRUE(job.ok());
    ASSERT_TRUE(job.iniziaPagina());
    TextOutA(job.dc(), job.mmX(30), job.mmY(25), "Tolmeris", 8);
    job.paginaFallita();
    EXPECT_FALSE(job.finePagina());
  }
  EXPECT_EQ(pagesIn(kPrintFile), 0);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"A102"});
  EXPECT_TRUE(IsWindowEnabled(window_));

  log.clear();
  {
    LavoroStampa job(session_.handle(), window_, "Tolmeris PS", "Documento Tolmeris");
    ASSERT_TRUE(job.iniziaPagina());
    EXPECT_TRUE(job.finePagina());
  }
  EXPECT_EQ(pagesIn(kPrintFile), 1);
  EXPECT_TRUE(log.codes().empty());
}

// A layout whose entry does not decode is reported with its file, and the
// caller's block keeps the layout it had.
TEST_F(RecordDisplay, ADamagedLayoutEntryIsReportedAndLoadsNothing) {
  MessageLog log;
  open(false);
  const std::string path = nomeFileLayoutDatabase(session_.handle());
  std::string bytes = test::readFile(path);
  ASSERT_GT(bytes.size(), 512u + 311u);
  bytes[512 + 309] = bytes[512 + 310] = '\xFF';  // the first entry claims more items than it holds
  test::writeFile(path, bytes);
  layout::LayoutEntry named;
  named.name = "Atti";
  const std::string before = layout::writeEntry(named);
  win::GlobalBlock block(bloccoDaLayout(named));
  EXPECT_EQ(leggiLayout(session_.handle(), window_, block.get(), kSourceDatabaseFile), 0);
  ASSERT_EQ(log.codes(), std::vector<std::string>{"F003"});
  EXPECT_EQ(log.lines()[0], "code\tF003\t" + path + "\t");
  win::Locked<const char> p(block.get());
  EXPECT_EQ(std::string(p.get(), before.size()), before);
}

TEST_F(RecordDisplay, LayoutFilesOnAFixtureFolder) {
  MessageLog log;
  open(false);
  const std::string database = test::readFile(nomeFileLayoutDatabase(session_.handle()));
  // Read by name from the database's file: the block holds the entry's bytes.
  layout::LayoutEntry named;
  named.name = "Atti";
  win::GlobalBlock block(bloccoDaLayout(named));
  ASSERT_EQ(leggiLayout(session_.handle(), window_, block.get(), kSourceDatabaseFile), 1);
  const std::string entryBytes = layout::writeEntry(archiveLayout());
  {
    win::Locked<const char> p(block.get());
    EXPECT_EQ(std::string(p.get(), entryBytes.size()), entryBytes);
  }
  // Saved into a new user file, twice under another name: byte-identical entries.
  EXPECT_EQ(esisteLayoutUtente(session_.handle(), window_, "Atti"), 0);
  ASSERT_EQ(scriviLayout(session_.handle(), window_, block.get()), 1);
  layout::LayoutEntry mine = archiveLayout();
  mine.name = "Mio";
  win::GlobalBlock second(bloccoDaLayout(mine));
  ASSERT_EQ(scriviLayout(session_.handle(), window_, second.get()), 1);
  const std::string user = test::readFile(nomeFileLayoutUtente(session_.handle()));
  EXPECT_EQ(user.substr(512, entryBytes.size()), entryBytes);
  EXPECT_EQ(esisteLayoutUtente(session_.handle(), window_, "Mio"), 1);
  EXPECT_EQ(esisteLayoutUtente(session_.handle(), window_, "mio"), 0);

  // Both files listed, the current layouts selected.
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_SORT, 0, 0, 200, 200, window_,
                              reinterpret_cast<HMENU>(419), nullptr, nullptr);
  ASSERT_EQ(riempiListaLayout(session_.handle(), window_, 0, 1), 1);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  char text[64] = {};
  SendMessageA(list, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Mio");
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, selected, 0), 2);

  // A current name that differs from an entry only in case selects nothing of the user's file.
  {
    const std::string bytes = test::readFile(nomeFileLayoutUtente(session_.handle()));
    test::writeFile(nomeFileLayoutUtente(session_.handle()), std::string(bytes).replace(54, 3, "mIO"));
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    ASSERT_EQ(riempiListaLayout(session_.handle(), window_, 0, 1), 1);
    SendMessageA(list, LB_GETTEXT, SendMessageA(list, LB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Atti");
    test::writeFile(nomeFileLayoutUtente(session_.handle()), bytes);
  }

  // Deleting the user's current layout falls back to the database's.
  EXPECT_EQ(eliminaLayoutFile(session_.handle(), window_, "Mio", kSourceUserFile), 1);
  EXPECT_EQ(esisteLayoutUtente(session_.handle(), window_, "Mio"), 0);
  const std::string after = test::readFile(nomeFileLayoutUtente(session_.handle()));
  EXPECT_EQ(after[84], 1);
  EXPECT_EQ(after.substr(54, 8), std::string("standard"));
  EXPECT_EQ(test::readFile(nomeFileLayoutDatabase(session_.handle())), database);
  // Deleting a name the file does not hold leaves the file as it was.
  EXPECT_EQ(eliminaLayoutFile(session_.handle(), window_, "Mio", kSourceDatabaseFile), 1);
  EXPECT_EQ(test::readFile(nomeFileLayoutDatabase(session_.handle())), database);

  // A name that no entry carries is no layout.
  named.name = "Nessuno";
  win::GlobalBlock missing(bloccoDaLayout(named));
  EXPECT_EQ(leggiLayout(session_.handle(), window_, missing.get(), kSourceDatabaseFile), 0);
  EXPECT_TRUE(log.codes().empty());
}

}  // namespace
}  // namespace tolmeris::display
