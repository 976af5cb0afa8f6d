// What an indexing run asks of the world around it: messages by code,
// progress, the user's interruption, texts of the language's resource library,
// the dictionaries and the document conversion. The progress dialog is one
// host; tests and the headless runner are others.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tolmeris/definition_file.h"

namespace tolmeris::indexing {

enum class DictionaryAnswer { found, notFound, failed };

class IndexingHost {
 public:
  virtual ~IndexingHost() = default;

  // A message of the message service, with up to two inserts.
  virtual void message(std::string_view code, std::string_view insert = {}, std::string_view insert2 = {}) {
    (void)code, (void)insert, (void)insert2;
  }
  virtual void beep() {}
  // A task-modal box with a text the run composed ("Tolmeris" caption).
  virtual void showText(std::string_view text) { (void)text; }
  // A text of the language's resource library; the default gives the English texts.
  virtual std::string resourceString(int id);

  // Escape or a click on Cancel since the last look.
  virtual bool interrupted() { return false; }
  virtual void progressRange(uint32_t maximum) { (void)maximum; }
  virtual void progressPosition(uint32_t position) { (void)position; }
  // Records stored so far ("S040"); the end of the reading ("S041").
  virtual void recordsStored(int64_t count) { (void)count; }
  virtual void readingEnded(int64_t stored) { (void)stored; }
  // Keys written so far into the index of a field or sub-field ("S042").
  virtual void keysWritten(std::string_view name, int64_t count) { (void)name, (void)count; }
  // The end of an incremental merge, with the number of keys it wrote ("S039").
  virtual void keysMerged(int64_t count) { (void)count; }

  // Translates a dictionary value (a path "a|b|c" of thesaurus terms) of a
  // field of type 14 into its key.
  virtual DictionaryAnswer translateDictionary(const definition::FieldEntry& field, std::string_view value,
                                               std::string* key) {
    (void)field, (void)value, (void)key;
    return DictionaryAnswer::failed;
  }
  // Converts a word-processor document into plain text.
  virtual bool convertDocument(const std::string& path, std::string* text) {
    (void)path, (void)text;
    return false;
  }
};

// English texts of the resource strings that indexing uses (1, 2, 3, 49-72).
std::string englishResourceString(int id);

// The sort work file as indexing writes key records into it.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual bool write(const char* data, size_t size) = 0;
};

// Collects key records in memory.
class MemoryKeySink : public KeySink {
 public:
  bool write(const char* data, size_t size) override {
    bytes.append(data, size);
    return true;
  }
  std::string bytes;
};

}  // namespace tolmeris::indexing
