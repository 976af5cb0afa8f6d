// The examiner as a user reaches it: the demo archive made as the demo run
// makes it (the definition tool, the archive generator and the headless
// indexer), the main program started on it, command 254 opening the
// examiner, the title field's keys with their counts, a key chosen and the
// same key typed, a record shown and closed, and the key list printed on the
// test printer. What the examiner lists for a key is what the query engine
// finds for it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo_archive.h"
#include "examiner_driver.h"
#include "frame.h"
#include "program_run.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/resource_ids.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using namespace test::examiner;
using test::eventually;

constexpr int kDemoRecords = 400;

// A key line with its count of records: "[12]\tlegge" gives 12 and "legge".
// The record numbers of a list's lines, in order.
std::vector<int32_t> numbers(const std::vector<std::string>& lines) {
  std::vector<int32_t> out;
  for (const std::string& l : lines) out.push_back(std::atoi(l.c_str()));
  std::sort(out.begin(), out.end());
  return out;
}

bool keyLine(const std::string& line, int* count, std::string* key) {
  const size_t tab = line.find('\t');
  if (line.empty() || line[0] != '[' || tab == std::string::npos) return false;
  *count = std::atoi(line.c_str() + 1);
  *key = line.substr(tab + 1);
  return true;
}

class ExaminerRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The demo archive, made as tools/make-demo makes it.
    const int code = test::makeDemoArchive(roots_, kDemoRecords);
    ASSERT_GE(code, 0);

    test::setRunRegistry(registry_, roots_, "Italiano");
    run_ = std::make_unique<test::ProgramRun>();
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_);
    test::openDatabase(*run_, frame_, test::kDemoName, code);
  }
  void TearDown() override {
    if (frame_) PostMessageA(frame_, WM_CLOSE, 0, 0);
    if (run_) {
      EXPECT_TRUE(run_->waitForEnd());
    }
  }

  test::Roots roots_;
  test::ScratchRegistry registry_;
  std::unique_ptr<test::ProgramRun> run_;
  HWND frame_ = nullptr;
};

TEST_F(ExaminerRoad, TitleKeysTheirRecordsAViewAndThePrintedList) {
  // The print goes to the prefix's printer, which its own registry names: the
  // program has read the suite's values of the scratch registry at its start,
  // and goes on with the prefix's registry from here.
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  test::MessageLog log;
  PostMessageA(frame_, WM_COMMAND, CMD_EXAMINE_DATABASE, 0);
  HWND dialog = run_->waitForDialog(IDC_EXAM_FIELDS);
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(has(lines(dialog, IDC_EXAM_FIELDS), "Titolo"));

  // The title's keys (its whole values) with their counts of records; the
  // most frequent one chosen, and its records.
  choose(dialog, IDC_EXAM_FIELDS, "Titolo");
  click(dialog, IDC_EXAM_FREQUENCIES);
  const std::vector<std::string> titles = lines(dialog, IDC_EXAM_KEYS);
  ASSERT_GT(titles.size(), 20u);
  EXPECT_EQ(text(dialog, IDC_EXAM_TOTAL), std::to_string(titles.size()));
  int count = 0, most = 0;
  std::string key, title, line;
  for (const std::string& l : titles) {
    if (keyLine(l, &count, &key) && count > most) most = count, title = key, line = l;
  }
  ASSERT_FALSE(line.empty()) << ::testing::PrintToString(titles);
  choose(dialog, IDC_EXAM_KEYS, line);
  const std::vector<std::string> chosen = lines(dialog, IDC_EXAM_RECORDS);
  EXPECT_EQ(chosen.size(), static_cast<size_t>(most)) << line;

  // The same key typed and found with Enter.
  SendDlgItemMessageA(dialog, IDC_EXAM_RECORDS, LB_RESETCONTENT, 0, 0);
  SetDlgItemTextA(dialog, IDC_EXAM_KEY, title.c_str());
  SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_EXAM_KEY)), TRUE);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(lines(dialog, IDC_EXAM_RECORDS), chosen);

  // A word of the body found in a few records: its records are the ones a
  // query finds (asked below, once the examiner is closed).
  choose(dialog, IDC_EXAM_FIELDS, "Testo");
  std::string word;
  std::vector<std::string> ofWord;
  for (const std::string& l : lines(dialog, IDC_EXAM_KEYS)) {
    if (keyLine(l, &count, &key) && count >= 2 && count <= 40) {
      word = key;
      choose(dialog, IDC_EXAM_KEYS, l);
      ofWord = lines(dialog, IDC_EXAM_RECORDS);
      break;
    }
  }
  ASSERT_FALSE(word.empty());
  EXPECT_EQ(ofWord.size(), static_cast<size_t>(count)) << word;
  choose(dialog, IDC_EXAM_FIELDS, "Titolo");
  choose(dialog, IDC_EXAM_KEYS, line);

  // A double click shows the record over the lists; "Chiudi" gives them back.
  ASSERT_FALSE(chosen.empty());
  choose(dialog, IDC_EXAM_RECORDS, chosen.front(), LBN_DBLCLK);
  HWND view = GetDlgItem(dialog, IDC_EXAM_VIEW);
  ASSERT_TRUE(view && IsWindowVisible(view));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_EXAM_FIELDS)));
  EXPECT_EQ(text(view, IDC_EXAM_CLOSE_VIEW), "Chiudi");
  SendMessageA(view, WM_COMMAND, MAKEWPARAM(IDC_EXAM_CLOSE_VIEW, BN_CLICKED), 0);
  EXPECT_TRUE(eventually([&] { return !GetDlgItem(dialog, IDC_EXAM_VIEW); }));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_EXAM_FIELDS)));

  // "&Stampa": the list of keys on the test printer, more than one page,
  // the job ended and the examiner given back.
  std::remove(test::kTestPrintFile);
  click(dialog, IDC_EXAM_PRINT);
  EXPECT_TRUE(IsWindowEnabled(dialog));
  ASSERT_NE(GetFileAttributesA(test::kTestPrintFile), INVALID_FILE_ATTRIBUTES) << ::testing::PrintToString(log.lines());
  const std::string printed = test::readFile(test::kTestPrintFile);
  EXPECT_GE(test::printedPages(printed), 2);
  EXPECT_NE(printed.find("%%EOF"), std::string::npos);
  // The job was ended, not left open: its trailer counts the pages it holds.
  EXPECT_NE(printed.find("%%Pages: " + std::to_string(test::printedPages(printed))), std::string::npos);

  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());

  // What the examiner listed for the word is what a query finds.
  EXPECT_EQ(test::searchRecords(frame_, "TXT='" + word + "'#"), numbers(ofWord)) << word;
}

}  // namespace
}  // namespace tolmeris
