#include "table_dictionary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "test_support.h"
#include "tolmeris/value_list.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;

namespace {

// Records of width 6: exactly 6 characters stand without a NUL, shorter ones
// end with NULs, in the order of the list.
TEST(TableFile, GoldenBytesInListOrder) {
  const std::vector<std::string> values = {"abcdef", "Legge", "dl"};
  EXPECT_EQ(tableBytes(values, 6), std::string("abcdefLegge\0dl\0\0\0\0", 18));
  EXPECT_EQ(tableValues(tableBytes(values, 6), 6), values);
  EXPECT_EQ(tableBytes({}, 6), "");
}

TEST(TableFile, ReadingTable) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> values;
  } cases[] = {
      {"whole records", std::string("ab\0\0cdef", 8), {"ab", "cdef"}},
      {"a partial tail is ignored", std::string("ab\0\0cdefgh", 10), {"ab", "cdef"}},
      {"bytes after the NUL mean nothing", std::string("a\0zzcdef", 8), {"a", "cdef"}},
      {"empty and deleted records left out", std::string("\0\0\0\0*old", 8), {}},
      {"a repeated value kept once", std::string("ab\0\0ab\0\0AB\0\0", 12), {"ab", "AB"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tableValues(c.bytes, 4), c.values) << c.what;
}

// "+" takes a value the list does not hold exactly: the same letters in
// another case are another value.
TEST(TableFile, ValueToAddTable) {
  const std::vector<std::string> listed = {"legge", "decreto"};
  const struct {
    const char* typed;
    const char* added;  // nullptr: a beep
  } cases[] = {
      {"circolare", "circolare"},
      {"circolare   ", "circolare"},
      {"Legge", "Legge"},
      {"legge", nullptr},
      {"legge  ", nullptr},
      {"   ", nullptr},
      {"", nullptr},
      {"regolamento", "regolament"},
      // What no list record may hold: the list would be damaged for every
      // reader, and data entry could append to it no more.
      {"a~b", nullptr},
      {"a\tb", nullptr},
      {"fine\x7f", nullptr},
      {"\x01", nullptr},
  };
  for (const auto& c : cases) {
    const auto v = valueToAdd(c.typed, 10, listed);
    EXPECT_EQ(v.has_value(), c.added != nullptr) << c.typed;
    if (v && c.added) {
      EXPECT_EQ(*v, c.added) << c.typed;
    }
  }
}

TEST(TableFile, AddedSince) {
  const std::string before = tableBytes({"a", "b"}, 4);
  EXPECT_EQ(valuesAddedSince(before, before + tableBytes({"c", "a", "d"}, 4), 4), (std::vector<std::string>{"c", "d"}));
  EXPECT_TRUE(valuesAddedSince(before, "", 4).empty());
}

// A file system that lets a test act as another user at chosen moments: just
// before the editor looks at the list again, and when a move onto it is
// tried (a refused move: another user holds the list).
class OtherUser : public FileSystem {
 public:
  OtherUser(FileSystem& inner, std::string path) : inner_(inner), path_(std::move(path)) {}
  std::function<void()> beforeLook;
  std::function<bool()> atMove;  // false: the move is refused
  int moves = 0;

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    if (path == path_ && mode == OpenMode::read && beforeLook) {
      auto act = std::move(beforeLook);
      beforeLook = nullptr;
      act();
    }
    return inner_.open(path, mode, share, error);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    if (to == path_) {
      ++moves;
      if (atMove && !atMove()) return false;
    }
    return inner_.rename(from, to, replace);
  }
  bool remove(const std::string& path) override { return inner_.remove(path); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool makeDirectory(const std::string& path) override { return inner_.makeDirectory(path); }

 private:
  FileSystem& inner_;
  std::string path_;
};

class TableEditTest : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  std::string path() { return dir_.file("ft5.tab"); }
  // Another user's data entry appends a value as the core's appender does.
  void append(const std::string& value) {
    std::string bytes = fs().exists(path()) ? test::readFile(path()) : "";
    bytes.resize(value_list::appendOffset(bytes.size(), 8));
    test::writeFile(path(), bytes + value_list::record(value, 8));
  }
  test::TempDir dir_;
};

TEST_F(TableEditTest, OkWritesTheListAnnullaKeepsTheFile) {
  test::writeFile(path(), tableBytes({"legge", "decreto"}, 8));
  {
    TableEdit edit;
    ASSERT_TRUE(TableEdit::open(fs(), path(), 8, &edit));
    EXPECT_EQ(edit.values(), (std::vector<std::string>{"legge", "decreto"}));
    edit.release();
  }
  EXPECT_EQ(test::readFile(path()), tableBytes({"legge", "decreto"}, 8));
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(fs(), path(), 8, &edit));
  ASSERT_TRUE(edit.save({"circolare", "decreto", "Legge", "legge"}));
  EXPECT_EQ(test::readFile(path()), tableBytes({"circolare", "decreto", "Legge", "legge"}, 8));
  EXPECT_FALSE(fs().exists(dir_.file("ft5.tmp")));
}

TEST_F(TableEditTest, MissingListIsCreatedEmpty) {
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(fs(), path(), 8, &edit));
  EXPECT_TRUE(edit.values().empty());
  EXPECT_TRUE(fs().exists(path()));
}

// Elimina deletes the file: Annulla then leaves none; "+" and Ok write a
// file of the new values only.
TEST_F(TableEditTest, EliminaThenAnnullaOrOk) {
  test::writeFile(path(), tableBytes({"legge"}, 8));
  {
    TableEdit edit;
    ASSERT_TRUE(TableEdit::open(fs(), path(), 8, &edit));
    ASSERT_TRUE(edit.removeFile());
    edit.release();
  }
  EXPECT_FALSE(fs().exists(path()));
  test::writeFile(path(), tableBytes({"legge"}, 8));
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(fs(), path(), 8, &edit));
  ASSERT_TRUE(edit.removeFile());
  ASSERT_TRUE(edit.save({"nuovo"}));
  EXPECT_EQ(test::readFile(path()), tableBytes({"nuovo"}, 8));
}

// The editor lets the list go just before its move: a value another user
// appends then joins the new list at its end; so does one appended by a
// user whose hold refused the first move. A value the editor removed stays
// removed.
TEST_F(TableEditTest, ValuesAppendedBeforeTheMoveAreKept) {
  test::writeFile(path(), tableBytes({"legge", "decreto"}, 8));
  OtherUser other(fs(), path());
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(other, path(), 8, &edit));
  other.beforeLook = [&] { append("sentenza"); };
  bool refused = false;
  other.atMove = [&] {
    if (refused) return true;
    refused = true;
    append("parere");  // appended by the user who held the list
    return false;
  };
  ASSERT_TRUE(edit.save({"circolare", "legge"}));
  EXPECT_EQ(other.moves, 2);
  EXPECT_EQ(test::readFile(path()), tableBytes({"circolare", "legge", "sentenza", "parere"}, 8));
}

TEST_F(TableEditTest, ValuesAppendedAfterEliminaAreKept) {
  test::writeFile(path(), tableBytes({"legge"}, 8));
  OtherUser other(fs(), path());
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(other, path(), 8, &edit));
  ASSERT_TRUE(edit.removeFile());
  append("parere");  // data entry makes the list anew
  ASSERT_TRUE(edit.save({"nuovo"}));
  EXPECT_EQ(test::readFile(path()), tableBytes({"nuovo", "parere"}, 8));
}

TEST_F(TableEditTest, MoveRefusedEveryTimeWritesNothing) {
  const std::string before = tableBytes({"legge"}, 8);
  test::writeFile(path(), before);
  OtherUser other(fs(), path());
  other.atMove = [] { return false; };
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(other, path(), 8, &edit));
  const StoreResult r = edit.save({"nuovo"});
  EXPECT_EQ(r.code, "F002");
  EXPECT_EQ(r.insert, path());
  EXPECT_EQ(test::readFile(path()), before);
  EXPECT_FALSE(fs().exists(dir_.file("ft5.tmp")));
}

// The platform's move onto a list that data entry holds, as the kit's file
// system makes it: with waiting moves it waits for the holder inside the
// move, and the holder appends before letting go; without, the move comes
// back refused (the holder appends all the same). Only the second lets the
// editor see the value before its list replaces the file.
class HeldAtMove : public FileSystem {
 public:
  HeldAtMove(FileSystem& inner, std::string path, bool waitOnMoves, std::function<void()> holderAppends)
      : inner_(inner), path_(std::move(path)), waitOnMoves_(waitOnMoves), holderAppends_(std::move(holderAppends)) {}
  int refused = 0;

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    return inner_.open(path, mode, share, error);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    if (to == path_ && holderAppends_) {
      auto append = std::move(holderAppends_);
      holderAppends_ = nullptr;
      append();  // while the move waits, or before it is refused
      if (!waitOnMoves_) {
        ++refused;
        return false;
      }
    }
    return inner_.rename(from, to, replace);
  }
  bool remove(const std::string& path) override { return inner_.remove(path); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool makeDirectory(const std::string& path) override { return inner_.makeDirectory(path); }

 private:
  FileSystem& inner_;
  std::string path_;
  bool waitOnMoves_;
  std::function<void()> holderAppends_;
};

TEST_F(TableEditTest, ValueAppendedWhileTheMoveIsHeldIsKept) {
  test::writeFile(path(), tableBytes({"legge", "decreto"}, 8));
  HeldAtMove held(fs(), path(), false, [&] { append("parere"); });
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(held, path(), 8, &edit));
  ASSERT_TRUE(edit.save({"circolare", "legge"}));
  EXPECT_EQ(held.refused, 1);
  EXPECT_EQ(test::readFile(path()), tableBytes({"circolare", "legge", "parere"}, 8));
  EXPECT_EQ(edit.values(), (std::vector<std::string>{"circolare", "legge", "parere"}));
}

// Why the editor is given moves that do not wait: a move that waits for the
// holder and then succeeds replaces what the holder appended, and nothing
// the editor can do after the move brings it back.
TEST_F(TableEditTest, MoveThatWaitsForTheHolderWouldReplaceItsValue) {
  test::writeFile(path(), tableBytes({"legge"}, 8));
  HeldAtMove held(fs(), path(), true, [&] { append("parere"); });
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(held, path(), 8, &edit));
  ASSERT_TRUE(edit.save({"legge", "nuovo"}));
  EXPECT_EQ(test::readFile(path()), tableBytes({"legge", "nuovo"}, 8));
}

// Each save writes a working copy of its own: a copy that a crash left
// under any name beside the list is neither taken nor touched, and the
// save leaves no copy of its own behind.
TEST_F(TableEditTest, EachSaveWritesACopyOfItsOwn) {
  test::writeFile(path(), tableBytes({"legge"}, 8));
  const std::string stale = dir_.file("ft5.tmp");
  test::writeFile(stale, "left by a crash");
  std::vector<std::string> works;
  for (int i = 0; i < 3; ++i) {
    std::string work;
    FileError error = FileError::none;
    ASSERT_TRUE(createOwnWorkFile(fs(), path(), &work, &error));
    EXPECT_EQ(work.rfind(dir_.file("ft5~"), 0), 0u) << work;
    EXPECT_EQ(work.substr(work.size() - 4), ".tmp");
    for (const std::string& w : works) EXPECT_NE(w, work);
    works.push_back(work);
  }
  // A name of this pattern that is already there (another user's copy) is
  // passed over and left alone.
  const std::string& last = works.back();
  const size_t dash = last.rfind('-');
  const unsigned next = std::stoul(last.substr(dash + 1, last.size() - 4 - dash - 1), nullptr, 16) + 1;
  char taken[16];
  std::snprintf(taken, sizeof taken, "%x.tmp", next);
  const std::string other = last.substr(0, dash + 1) + taken;
  test::writeFile(other, "another user's copy");
  std::string work;
  ASSERT_TRUE(createOwnWorkFile(fs(), path(), &work, nullptr));
  EXPECT_NE(work, other);
  EXPECT_EQ(test::readFile(other), "another user's copy");
  works.push_back(work);
  works.push_back(other);
  for (const std::string& w : works) fs().remove(w);
  TableEdit edit;
  ASSERT_TRUE(TableEdit::open(fs(), path(), 8, &edit));
  ASSERT_TRUE(edit.save({"legge", "nuovo"}));
  EXPECT_EQ(test::readFile(path()), tableBytes({"legge", "nuovo"}, 8));
  EXPECT_EQ(test::readFile(stale), "left by a crash");
  const auto files = std::distance(std::filesystem::directory_iterator(dir_.path()), {});
  EXPECT_EQ(files, 2);  // the list and the stale copy
}

TEST_F(TableEditTest, DamagedListIsNamedAndKept) {
  const std::string bad = std::string("leg\x01ge\0\0", 8);
  test::writeFile(path(), bad);
  TableEdit edit;
  const StoreResult r = TableEdit::open(fs(), path(), 8, &edit);
  EXPECT_EQ(r.code, "F003");
  EXPECT_EQ(r.insert, path());
  EXPECT_EQ(test::readFile(path()), bad);
}

}  // namespace
