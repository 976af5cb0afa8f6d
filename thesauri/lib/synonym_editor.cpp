/*
 * Runs an editing session on a synonym dictionary. SynonymEdit::open holds the file, duplicates
 * its bytes and parses the records from them; readGroup, appendGroup and setStatus then touch the
 * working copy alone. records_ and end_ mirror that copy and change only after a successful write,
 * so index can be built from memory at any point. commit or cancel drops both handles, after which
 * those three calls fail. The free functions use no files and compare words in folded form.
 */
#include "synonym_editor.h"

#include <algorithm>

#include "tolmeris/byte_order.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::thesauri {

namespace {

std::string_view cutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool inGroup(const std::vector<std::string>& group, std::string_view word, int codePage) {
  const std::string folded = foldedWord(word, codePage);
  return std::any_of(group.begin(), group.end(),
                     [&](const std::string& w) { return foldedWord(w, codePage) == folded; });
}

StoreResult openFailure(FileError error, const std::string& path) {
  return error == FileError::busy ? StoreResult::cancelled() : StoreResult::failure("F002", path);
}

}  // namespace

std::string foldedWord(std::string_view word, int codePage) {
  std::string folded(word);
  // Goes through uint8_t because char may be signed: byte 0xC8 could otherwise reach lowerCase as
  // -56 instead of 200.
  for (char& c : folded) c = static_cast<char>(words::lowerCase(static_cast<uint8_t>(c), codePage));
  return folded;
}

void SynonymIndex::add(std::string_view word, uint32_t offset) {
  // A multimap: a word held by several groups has an entry for each, and removing one leaves the
  // others.
  words_.emplace(foldedWord(word, codePage_), offset);
}

bool SynonymIndex::remove(std::string_view word, uint32_t offset) {
  auto [from, to] = words_.equal_range(foldedWord(word, codePage_));
  for (auto it = from; it != to; ++it) {
    if (it->second == offset) {
      words_.erase(it);
      return true;
    }
  }
  return false;
}

std::optional<uint32_t> SynonymIndex::find(std::string_view word) const {
  const auto it = words_.find(foldedWord(word, codePage_));
  if (it == words_.end()) return std::nullopt;
  return it->second;
}

TypedWord addTypedWord(std::vector<std::string>& group, std::string_view typed, int codePage) {
  if (typed.empty()) return TypedWord::empty;
  const std::string_view word = cutTrailingBlanks(typed);
  // The cut word is what is measured, compared and stored: "casa  " counts as 4 characters. Blanks
  // alone pass the first test but are empty here, hence rejected.
  if (word.empty() || word.size() > thesaurus::kMaxSynonymWord || word.find('|') != std::string_view::npos ||
      inGroup(group, word, codePage))
    return TypedWord::rejected;
  group.emplace_back(word);
  return TypedWord::added;
}

// The index must not hold the words of the group being changed, or the group clashes with itself:
// take them out with SynonymIndex::remove first.
GroupCheck checkGroup(std::vector<std::string>& group, std::string& typed, const SynonymIndex& index) {
  for (const std::string& w : group) {
    if (index.find(w)) return {GroupCheck::clash, w};
  }
  std::vector<std::string> words = group;
  if (!typed.empty()) {
    // The word as it would be written: "auto " is the word "auto".
    const std::string_view word = cutTrailingBlanks(typed);
    if (!word.empty() && index.find(word)) return {GroupCheck::clash, std::string(word)};
    // A single character passes but does not join: "a" is accepted and cleared from typed, while
    // "ab" is added. A word already in the group is accepted without being added twice.
    if (word.size() >= 2) {
      if (word.size() > thesaurus::kMaxSynonymWord || word.find('|') != std::string_view::npos)
        return {GroupCheck::tooLong, {}};
      if (!inGroup(words, word, index.codePage())) words.emplace_back(word);
    }
  }
  if (!words.empty() && !thesaurus::synonymGroupText(words)) return {GroupCheck::tooLong, {}};
  group = std::move(words);
  typed.clear();
  return {};
}

SynonymEdit::~SynonymEdit() {
  cancel();
}

StoreResult SynonymEdit::open(FileSystem& fs, const std::string& path, SynonymEdit* out) {
  SynonymEdit edit;
  edit.fs_ = &fs;
  edit.path_ = path;
  FileError error = FileError::none;
  // A dictionary without a file yet (just registered) gets an empty one,
  // which is an empty dictionary: every reader of it then finds a file.
  edit.dictionary_ = fs.open(path, OpenMode::openOrCreate, Share::none, &error);
  if (!edit.dictionary_) return openFailure(error, path);
  edit.working_ = createOwnWorkFile(fs, path, &edit.work_, &error);
  if (!edit.working_) return openFailure(error, edit.work_);
  // From here on a failing return destroys edit, whose cancel closes the handles and deletes the
  // working copy.
  uint64_t size = 0;
  constexpr uint64_t kLimit = uint64_t{256} << 20;
  // The file is held whole in memory, so one above 256 MiB is refused before the buffer is
  // allocated.
  if (!edit.dictionary_->size(&size) || size > kLimit) return StoreResult::failure("F003", path);
  std::string bytes(static_cast<size_t>(size), '\0');
  for (uint64_t at = 0; at < size; at += kCopyPiece) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, size - at));
    if (!edit.dictionary_->readExact(at, bytes.data() + at, piece)) return StoreResult::failure("F003", path);
    if (!edit.working_->write(at, bytes.data() + at, piece)) return StoreResult::failure("F008", edit.work_);
  }
  edit.end_ = size;
  bool damaged = false;
  edit.records_ =
      thesaurus::readSynonymRecords({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &damaged);
  if (damaged) return StoreResult::failure("F003", path);
  *out = std::move(edit);
  return {};
}

SynonymIndex SynonymEdit::index(int codePage) const {
  SynonymIndex index(codePage);
  for (const thesaurus::SynonymRecord& r : records_) {
    // The status in records_ follows setStatus, so a group marked deleted in this session is left
    // out and an appended one is included.
    if (r.status != thesaurus::kLiveGroup) continue;
    for (const std::string& w : thesaurus::synonymWords(r.text)) index.add(w, r.offset);
  }
  return index;
}

StoreResult SynonymEdit::readGroup(uint32_t offset, thesaurus::SynonymRecord* out) {
  if (!working_) return StoreResult::failure("F003", work_);
  uint8_t head[thesaurus::kGroupHeadBytes];
  // Summed in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass.
  if (uint64_t{offset} + sizeof head > end_ || !working_->readExact(offset, head, sizeof head))
    return StoreResult::failure("F003", work_);
  const int32_t length = unpackLong(head);
  if (length < 0 || static_cast<size_t>(length) > thesaurus::kMaxGroupText ||
      uint64_t{offset} + sizeof head + static_cast<uint64_t>(length) > end_)
    return StoreResult::failure("F003", work_);
  out->offset = offset;
  out->status = unpackLong(head + 4);
  out->text.assign(static_cast<size_t>(length), '\0');
  if (length > 0 && !working_->readExact(offset + sizeof head, out->text.data(), out->text.size()))
    return StoreResult::failure("F003", work_);
  return {};
}

StoreResult SynonymEdit::appendGroup(const std::vector<std::string>& words, uint32_t* offset) {
  const auto text = thesaurus::synonymGroupText(words);
  if (!text || !working_) return StoreResult::failure("F008", work_);
  const std::string record = thesaurus::synonymGroupRecord(*text);
  // Offsets are handed out as 32-bit numbers, so the copy may not grow past UINT32_MAX. A failed
  // write leaves end_ where it was, and the next append starts at the same place.
  if (end_ + record.size() > UINT32_MAX || !working_->write(end_, record.data(), record.size()))
    return StoreResult::failure("F008", work_);
  *offset = static_cast<uint32_t>(end_);
  records_.push_back({*offset, thesaurus::kLiveGroup, *text});
  end_ += record.size();
  return {};
}

StoreResult SynonymEdit::setStatus(uint32_t offset, int32_t status) {
  uint8_t bytes[4];
  packLong(status, bytes);
  // Only the status, 4 bytes into the head, is overwritten. The check proves that a head fits at
  // the offset, not that a group begins there: pass offsets taken from records or appendGroup.
  if (!working_ || uint64_t{offset} + thesaurus::kGroupHeadBytes > end_ || !working_->write(offset + 4, bytes, 4))
    return StoreResult::failure("F008", work_);
  for (thesaurus::SynonymRecord& r : records_) {
    if (r.offset == offset) r.status = status;
  }
  return {};
}

StoreResult SynonymEdit::commit() {
  if (!working_) return StoreResult::failure("F008", work_);
  const bool flushed = working_->flush();
  working_.reset();
  dictionary_.reset();
  if (flushed && fs_->rename(work_, path_, true)) return {};
  fs_->remove(work_);
  return StoreResult::failure(flushed ? "F002" : "F008", flushed ? path_ : work_);
}

void SynonymEdit::cancel() {
  // The working copy is this editor's own: it goes with the editor. (After
  // OK no handle is left: the copy was moved over, or removed by commit.)
  const bool made = static_cast<bool>(working_);
  working_.reset();
  dictionary_.reset();
  // Deleted only once its handle is closed, which is why made is noted before the reset. In a
  // default-made or moved-from edit made is false, and fs_, possibly null, is not used.
  if (made) fs_->remove(work_);
}

}  // namespace tolmeris::thesauri
