// The link roads' sessions on a small database: what they report and leave
// when the files they meet are damaged, and the journal they close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_builder.h"
#include "link_update.h"
#include "test_support.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"

namespace tolmeris::links {
namespace {

// Drives link commits and edits through update sessions on a three-record database and checks the
// result, the reports, the files and the journal mark they leave. Tests call commit to stage links
// and write them, or run with an edit; both end in run, which takes the lock on fdef.def, opens a
// session and hands it to the road. Each run appends to messages, so a test clears them before it
// expects a fresh list. mark is replaced only when a session has opened.
class LinkUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FixtureDatabase db;
    db.fields = test::standardFields();
    for (int n = 1; n <= 3; ++n) db.records.push_back({{"legge " + std::to_string(n), "N" + std::to_string(n), "01012000"}});
    test::writeFixtureDatabase(dir_.file("db"), db);
    test::writeFile(path(kLinkFile), "");
  }
  // Ends in a separator, because path appends the bare file name to it.
  std::string folder() { return dir_.file("db") + test::separator() + "tolm_001" + test::separator(); }
  std::string path(const char* name) { return folder() + name; }

  // Runs `road` in a session; `messages` gets "code:insert" of each report.
  template <typename Road>
  WriteResult run(Road road) {
    // Opened without sharing and held until run returns. It is declared before the session, so it
    // is released after the session is destroyed.
    auto lock = test::platformFileSystem().open(path("fdef.def"), OpenMode::readWrite, Share::none);
    const auto definition = indexing::readDefinitionFile(*lock);
    const OpenDatabase db{test::platformFileSystem(), folder(), *definition, *lock, 1, 1252};
    indexing::IndexingHost host;
    const update::Report report = [&](const char* code, const std::string& insert, const std::string&) {
      messages.push_back(std::string(code) + ":" + insert);
    };
    auto session = update::Session::open(db, host, kLinkUpdate, report);
    // The road is not called here and mark keeps the value of the run before, so check the result
    // as well as the mark.
    if (!session) return WriteResult::ioError;
    const WriteResult result = road(*session, report);
    // Read while the session still exists, so a 'T' cannot come from its destructor. An unreadable
    // mark becomes '?'.
    mark = journal::readMark(*lock).value_or('?');
    return result;
  }

  // Stages `links` in a work file and commits them behind record n's chain.
  WriteResult commit(int32_t record, const std::vector<Link>& staged) {
    const std::string work = dir_.file("link.tmp");
    // Empties the file first, so links staged by an earlier commit are not written twice.
    test::writeFile(work, "");
    {
      auto w = test::platformFileSystem().open(work, OpenMode::readWrite);
      for (const Link& l : staged) appendToWorkFile(*w, l);
    }
    auto w = test::platformFileSystem().open(work, OpenMode::read);
    return commitWork(record);
  }

  // Commits the work file as it stands behind record n's chain.
  WriteResult commitWork(int32_t record) {
    const std::string work = dir_.file("link.tmp");
    auto w = test::platformFileSystem().open(work, OpenMode::read);
    return run([&](update::Session& s, const update::Report& r) { return commitStagedLinks(s, *w, work, record, r); });
  }

  static Link to(const std::string& label, int32_t record) {
    Link l;
    l.label = label;
    l.database = "Leggi";
    l.record = record;
    return l;
  }

  test::TempDir dir_;
  std::vector<std::string> messages;
  // Starts as neither 'T' nor '?', so a test whose session never opened cannot pass a check for
  // 'T'.
  char mark = 0;
};

TEST_F(LinkUpdate, ACommitAndAnEditCloseTheirJournal) {
  ASSERT_EQ(commit(2, {to("a", 1), to("b", 3)}), WriteResult::done);
  EXPECT_EQ(mark, 'T');
  std::vector<Link> read;
  // Edits match links by position: "a" gets the label "nuova" and "b" is removed.
  const std::vector<LinkEdit> edits = {{LinkAction::relabel, "nuova"}, {LinkAction::remove, {}}};
  {
    auto p = test::platformFileSystem().open(path(records::kPntFile), OpenMode::read);
    auto l = test::platformFileSystem().open(path(kLinkFile), OpenMode::read);
    int32_t head = -1;
    ASSERT_TRUE(readFirstHead(*p, 2, &head));
    ASSERT_EQ(readLinks(*l, head, &read), ChainRead::ok);
  }
  ASSERT_EQ(read.size(), 2u);
  ASSERT_EQ(run([&](update::Session& s, const update::Report& r) { return editRecordLinks(s, 2, edits, read, r); }),
            WriteResult::done);
  EXPECT_EQ(mark, 'T');
  // Edited again on the links as first read: another user's change.
  EXPECT_EQ(run([&](update::Session& s, const update::Report& r) { return editRecordLinks(s, 2, edits, read, r); }),
            WriteResult::changedMeanwhile);
  // One message for two edits: the list was not cleared in between, so this also shows that the
  // first edit reported nothing.
  EXPECT_EQ(messages, (std::vector<std::string>{"F003:" + path(kLinkFile)}));
  // A record without links: nothing to edit.
  messages.clear();
  EXPECT_EQ(run([&](update::Session& s, const update::Report& r) { return editRecordLinks(s, 1, edits, {}, r); }),
            WriteResult::nothing);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(mark, 'T');
}

// Damaged input is named and leaves every file as it was.
TEST_F(LinkUpdate, DamageIsReportedByItsFileAndNothingIsWritten) {
  // Gives record 2 a chain; with an empty link file the cut below would remove nothing.
  ASSERT_EQ(commit(2, {to("a", 1)}), WriteResult::done);
  struct Case {
    const char* what;
    int32_t record;
    std::string linkFile;  // empty: as committed
    WriteResult result;
    std::string named;
  };
  const std::string good = test::readFile(path(kLinkFile));
  std::string cut = good.substr(0, good.size() - 10);
  const std::vector<Case> cases = {
      {"a record past fpnt.pnt", 9, "", WriteResult::noEntry, records::kPntFile},
      {"a chain that runs out of the link file", 2, cut, WriteResult::damaged, kLinkFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(path(kLinkFile), c.linkFile.empty() ? good : c.linkFile);
    // Taken after the damage is in place, so the comparison is with the damaged bytes, not with
    // the good ones.
    const std::string pointers = test::readFile(path(records::kPntFile)), links = test::readFile(path(kLinkFile));
    messages.clear();
    // The staged link itself is sound, so the refusal must come from the database's files.
    EXPECT_EQ(commit(c.record, {to("b", 3)}), c.result);
    EXPECT_EQ(messages, (std::vector<std::string>{"F003:" + path(c.named.c_str())}));
    EXPECT_EQ(test::readFile(path(records::kPntFile)), pointers);
    EXPECT_EQ(test::readFile(path(kLinkFile)), links);
    EXPECT_EQ(mark, 'T');
  }
}

// A work file cut short, or one that holds something else than staged links,
// is named and refused before the database is touched.
TEST_F(LinkUpdate, ADamagedOrForeignWorkFileIsRefusedWhole) {
  ASSERT_EQ(commit(2, {to("a", 1)}), WriteResult::done);
  const std::string work = dir_.file("link.tmp");
  // Two links are staged so that the cut case still holds a whole first link; unchanged files then
  // show that it was not committed alone.
  ASSERT_EQ(commit(2, {to("b", 3), to("c", 1)}), WriteResult::done);
  const std::string staged = test::readFile(work);
  const std::string pointers = test::readFile(path(records::kPntFile)), links = test::readFile(path(kLinkFile));
  const struct {
    const char* what;
    // The size case passes the length 4 explicitly, since its literal begins with a zero byte and
    // would otherwise give an empty string. Its field reads as 4096 in little-endian order, in a
    // file of 64 bytes.
    std::string bytes;
  } cases[] = {
      {"cut inside its last link", staged.substr(0, staged.size() - 7)},
      {"a text file", "allegato alla legge n. 2\r\n"},
      {"a size field past the end", std::string("\x00\x10\x00\x00", 4) + std::string(60, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(work, c.bytes);
    messages.clear();
    // Calls commitWork directly, because commit would overwrite the damaged bytes with freshly
    // staged links.
    EXPECT_EQ(commitWork(2), WriteResult::damaged);
    EXPECT_EQ(messages, (std::vector<std::string>{"F003:" + work}));
    EXPECT_EQ(test::readFile(path(records::kPntFile)), pointers);
    EXPECT_EQ(test::readFile(path(kLinkFile)), links);
    EXPECT_EQ(mark, 'T');
  }
}

}  // namespace
}  // namespace tolmeris::links
