#include "entry_host.h"

#include <windows.h>

#include "tolmeris/notelk.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "vessin.h"

namespace tolmeris::entry {

namespace {

class Win32EntryHost final : public EntryHost {
 public:
  void message(const char* code, const std::string& first, const std::string& second) override {
    if (second.empty()) {
      messErrore(code, first.c_str(), library.session);
    } else {
      messErrore2(code, first.c_str(), second.c_str(), library.session);
    }
  }
  bool confirm(const char* code) override {
    win::GlobalBlock text(errore(code, "", library.session));
    if (!text) return true;
    return win::askYesNo(library.entryWindow, win::blockText(text.get()).c_str()) == IDYES;
  }
  // The store lies in the user's own local folder: a file held there is
  // held for a moment only. Retried for about five seconds, then given up.
  bool waitForFile(const std::string&) override {
    if (++waits_ > 20) {
      waits_ = 0;
      return false;
    }
    Sleep(250);
    return true;
  }

 private:
  int waits_ = 0;
};

}  // namespace

EntryHost& win32EntryHost() {
  static Win32EntryHost host;
  return host;
}

}  // namespace tolmeris::entry
