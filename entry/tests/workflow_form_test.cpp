// The entry form opened in a workflow step: fsteps.dat and fsteps.out
// written here in their stored layout (no part of the suite writes them),
// the form's access modes, boxes, colour and order checked, and every way
// the files can fail to give the step refusing the form with its message.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "entry_test_fixture.h"
#include "tolmeris/notelk.h"
#include "tolmeris/workflow_steps.h"
#include "workflow_fixture.h"

namespace tolmeris::entry {
namespace {

using Box = test::StepBox;

std::string steps(const std::string& database, const std::string& step, const std::vector<std::string>& editable,
                  const std::vector<std::string>& readOnly) {
  // Each call yields the bytes of one record, so a file with several records is made by joining
  // the results, as goodSteps() does.
  return test::stepsFile(database, step, editable, readOnly);
}
std::string layout(const std::string& database, const std::string& step, const std::vector<Box>& boxes,
                   uint32_t colour) {
  // A box is given as name, x, y, width and height; an empty list still makes a record for the
  // step, which the refusal cases use.
  return test::stepLayoutFile(database, step, boxes, colour);
}

// Read as a COLORREF the bytes run blue, green, red: red is 0xFF, green 0xF0 and blue 0xE0.
constexpr uint32_t kStepColour = 0x00E0F0FF;

class WorkflowFormTest : public EntryLibraryTest {
 protected:
  void SetUp() override {
    EntryLibraryTest::SetUp();
    // The fields are set before open(). The tests rely on these four names: a step or layout
    // naming any other refers to a field the database lacks.
    db_.fields = {field(1, "Numero", "NUM", kAlphanumeric, 10), field(2, "Titolo", "TIT", kAlphanumeric, 40),
                  field(3, "Data", "DAT", kDate, 8), field(4, "Voci", "VOC", kMulti, 20)};
    db_.autonumbers = {};
    // A fatal assertion inside open() leaves only open() itself; the wrapper makes SetUp stop too,
    // so nothing below runs on a session that failed to open.
    ASSERT_NO_FATAL_FAILURE(open());
    test::writeFile(systemFileName(dir_.path(), "fmsgita.fus"), test::readFile(test::builtSystemFile("fmsgita.fus")));
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
  }
  void setStep(const char* step) {
    // The lock lasts until the function returns, and snprintf cuts a long name to the size of
    // workStep, terminator included. Call this before Run, since the form takes its step from the
    // session.
    Locked<SessioneDB> s(session_.handle());
    std::snprintf(s->workStep, sizeof s->workStep, "%s", step);
  }
  void writeSteps(const std::string& bytes) { test::writeFile(systemFileName(dir_.path(), "fsteps.dat"), bytes); }
  void writeLayout(const std::string& bytes) { test::writeFile(systemFileName(dir_.path(), "fsteps.out"), bytes); }
  // Both records name the same step, and the one for "Altro" comes first: a lookup by step alone
  // would make Numero editable and fail the test. "Sconosciuto" is no field of the database and
  // must be passed over here, whereas the same name in a layout refuses the form.
  std::string goodSteps() {
    return steps("Altro", "Protocollo", {"Numero"}, {}) +
           steps("Nuovi", "Protocollo", {"Titolo", "Sconosciuto"}, {"Data"});
  }
  // Titolo is listed first but lies lower (y 100 against 20), so the form's order can be seen to
  // come from the positions, not from the order in the file.
  std::string goodLayout() {
    return layout("Nuovi", "Protocollo", {{"Titolo", 120, 100, 300, 24}, {"Data", 120, 20, 100, 24}}, kStepColour);
  }
  // A field's caption and its value box share one name, so `caption` tells which of the two is
  // wanted. The pointer leads into `all` and is valid only while that vector lives unchanged;
  // nullptr when nothing matches.
  const FieldSlot* slotNamed(const std::vector<FieldSlot>& all, const char* name, bool caption = false) {
    for (const FieldSlot& s : all)
      if (std::string(s.name) == name && (s.type == kCaptionSlot) == caption) return &s;
    return nullptr;
  }
};

TEST_F(WorkflowFormTest, TheStepSetsAccessLayoutAndOrder) {
  writeSteps(goodSteps());
  writeLayout(goodLayout());
  setStep("Protocollo");
  Run run(session_.handle());
  HWND dialog = run.dialog();
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  const std::vector<FieldSlot> all = slots();
  const FieldSlot* title = slotNamed(all, "Titolo");
  const FieldSlot* date = slotNamed(all, "Data");
  ASSERT_TRUE(title && date && slotNamed(all, "Numero") && slotNamed(all, "Voci"));
  EXPECT_EQ(title->accessMode, kEditable);
  EXPECT_EQ(date->accessMode, kReadOnly);
  // Numero and Voci stand in neither list of the step's record for this database, and that alone
  // hides them.
  EXPECT_EQ(slotNamed(all, "Numero")->accessMode, kHidden);
  EXPECT_EQ(slotNamed(all, "Voci", true)->accessMode, kHidden);  // its caption too
  EXPECT_EQ(slotNamed(all, "Data", true)->accessMode, kReadOnly);
  EXPECT_EQ(title->x, 120);
  EXPECT_EQ(title->y, 100);
  EXPECT_EQ(title->width, 300);
  EXPECT_EQ(date->y, 20);
  EXPECT_EQ(entrySession().background, static_cast<COLORREF>(kStepColour));
  // Shown boxes first in rows, top to bottom; the hidden ones last.
  bool hiddenSeen = false;
  // Starts below any expected y, so the first shown box passes.
  int32_t lastY = -1;
  for (const FieldSlot& s : all) {
    if (s.accessMode == kHidden) {
      hiddenSeen = true;
      continue;
    }
    EXPECT_FALSE(hiddenSeen) << s.name << " after a hidden box";
    // Boxes of one row may differ by up to 5 pixels: after y 20, a box at 16 passes (21 >= 20) and
    // one at 14 fails (19 < 20).
    EXPECT_GE(s.y + 5, lastY) << s.name;
    lastY = s.y;
  }
  // The first shown box is the current one (a read-only one is visited to
  // be read); Tab goes through the shown fields in their new order only.
  const EntrySession e = entrySession();
  // Checked fatally because a negative index, cast to size_t, would read far outside the vector.
  ASSERT_GE(e.currentSlot, 0);
  EXPECT_STREQ(all[static_cast<size_t>(e.currentSlot)].name, "Data");
  std::vector<std::string> visited;
  // Three steps over two shown fields prove that Tab wraps round. SendMessageA returns once the
  // window has handled the message, so the current slot can be read straight after it.
  for (int i = 0; i < 3; ++i) {
    SendMessageA(library.entryWindow, kNextFieldMessage, 0, 0);
    visited.push_back(all[static_cast<size_t>(entrySession().currentSlot)].name);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"Titolo", "Data", "Titolo"}));
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(run.result(), 1);
}

// Without a current step the form keeps its own layout and every field is
// editable, whatever the files say.
TEST_F(WorkflowFormTest, NoStepLeavesTheFormAsDefined) {
  // Bytes that are no valid record, and no fsteps.out at all: the form opens only if neither file
  // matters without a step.
  writeSteps("garbage");
  Run run(session_.handle());
  HWND dialog = run.dialog();
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  for (const FieldSlot& s : slots()) EXPECT_EQ(s.accessMode, kEditable) << s.name;
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(run.result(), 1);
}

TEST_F(WorkflowFormTest, FilesThatGiveNoStepRefuseTheForm) {
  setStep("Protocollo");
  // Each case breaks one thing and leaves the other file good, so the expected code can come only
  // from that break. F003 stands for cut data in either file: the steps lose their last 3 bytes,
  // the layout keeps its first 130.
  struct Case {
    const char* what;
    std::string steps;  // empty: no file
    std::string layout;
    std::vector<std::string> codes;
  } cases[] = {
      {"no fsteps.dat", "", goodLayout(), {"E016"}},
      {"no record of the database", steps("Altro", "Protocollo", {"Numero"}, {}), goodLayout(), {"E017"}},
      {"the step missing from the database's record", steps("Nuovi", "Revisione", {"Numero"}, {}), goodLayout(),
       {"E017"}},
      {"a count past the end", goodSteps().substr(0, goodSteps().size() - 3), goodLayout(), {"F003"}},
      {"no layout for the step", goodSteps(), layout("Nuovi", "Revisione", {}, 0), {"E018"}},
      {"a layout naming an unknown field", goodSteps(),
       layout("Nuovi", "Protocollo", {{"Titolo", 1, 1, 10, 10}, {"Sconosciuto", 1, 1, 10, 10}}, 0), {"E019"}},
      {"a layout cut short", goodSteps(), goodLayout().substr(0, 130), {"F003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The directory is shared by all the cases, so a file left by an earlier one would hide the
    // "no file" case.
    DeleteFileA(systemFileName(dir_.path(), "fsteps.dat").c_str());
    if (!c.steps.empty()) writeSteps(c.steps);
    writeLayout(c.layout);
    // Keeps the codes of the previous case out of this comparison.
    log_.clear();
    Run run(session_.handle());
    EXPECT_EQ(run.dialog(), nullptr);
    // A refused form gives 0, where a form that opened and was cancelled gives 1.
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(log_.codes(), c.codes) << ::testing::PrintToString(log_.lines());
    // A refusal must leave no entry session behind in the library's shared state.
    EXPECT_EQ(library.entrySession, nullptr);
  }
}

// An image field that the step gives to be read: its name box takes no typing.
class WorkflowImageTest : public EntryLibraryTest {
 protected:
  void SetUp() override {
    EntryLibraryTest::SetUp();
    db_.fields = {field(1, "Titolo", "TIT", kAlphanumeric, 40), field(2, "Immagini", "IMG", kImage, 200)};
    db_.autonumbers = {};
    ASSERT_NO_FATAL_FAILURE(open());
    test::writeFile(systemFileName(dir_.path(), "fmsgita.fus"), test::readFile(test::builtSystemFile("fmsgita.fus")));
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    Locked<SessioneDB> s(session_.handle());
    std::snprintf(s->workStep, sizeof s->workStep, "%s", "Protocollo");
  }
};

TEST_F(WorkflowImageTest, AReadOnlyImageFieldsNameBoxTakesNoTyping) {
  test::writeFile(systemFileName(dir_.path(), "fsteps.dat"), steps("Nuovi", "Protocollo", {"Titolo"}, {"Immagini"}));
  test::writeFile(systemFileName(dir_.path(), "fsteps.out"),
                  layout("Nuovi", "Protocollo", {{"Titolo", 120, 20, 300, 24}, {"Immagini", 120, 60, 300, 200}},
                         kStepColour));
  Run run(session_.handle());
  HWND dialog = run.dialog();
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  const std::vector<FieldSlot> all = slots();
  HWND nameBox = nullptr;
  // Titolo lies higher (y 20 against 60) and is current first, so one Tab should reach the image
  // on the second pass; the bound of 3 keeps a form that never gets there from looping for ever.
  for (int i = 0; i < 3 && !nameBox; ++i) {
    const EntrySession e = entrySession();
    if (e.currentSlot >= 0 && all[static_cast<size_t>(e.currentSlot)].type == kImage) nameBox = e.editor;
    else SendMessageA(library.entryWindow, kNextFieldMessage, 0, 0);
  }
  ASSERT_TRUE(nameBox) << "the image field never became the current field";
  EXPECT_TRUE(GetWindowLongA(nameBox, GWL_STYLE) & ES_READONLY);
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(run.result(), 1);
}

// Shows the entry form in a workflow step for screenshots: TOLMERIS_LANGUAGE
// as the harness names it; the seconds in TOLMERIS_SHOW_SECONDS.
TEST_F(WorkflowFormTest, DISABLED_ShowForScreenshots) {
  const char* seconds = std::getenv("TOLMERIS_SHOW_SECONDS");
  const char* language = std::getenv("TOLMERIS_LANGUAGE");
  // SetUp has already opened a session in Italian, so another language needs that one closed
  // first.
  if (languageNamed(language) != kLanguageItalian) {
    closeSession();
    ASSERT_NO_FATAL_FAILURE(open(languageNamed(language)));
  }
  writeSteps(goodSteps());
  writeLayout(goodLayout());
  setStep("Protocollo");
  Run run(session_.handle());
  HWND dialog = run.dialog();
  ASSERT_TRUE(dialog);
  // With "5" the form stays for 5000 ms, with the variable unset for 3000; text that is no number
  // gives 0 and closes it at once.
  Sleep(1000 * (seconds ? std::atoi(seconds) : 3));
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  run.result();
}

}  // namespace
}  // namespace tolmeris::entry
