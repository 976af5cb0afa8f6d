// Commands 256 and 279 of the Strumenti menu: how the current database's
// acquired pictures are named (written into its definition's naming block),
// and the data-entry settings, which the data-entry library carries.
#include "image_settings.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// The program-wide settings, made at the first use and kept; each OK of
// "AutoImgProc" replaces them once the new ones are whole.
std::optional<ImageNamingSettings> imageSettings;

bool currentDatabaseHasImages() {
  win::FieldTableView fields(win::readSession(program.session).fieldTable);
  for (const TabellaCampi& f : fields) {
    if (f.type == kImage) return true;
  }
  return false;
}

// scriviImpostazioniImmagini: one write inside block 0 of fdef.def. 1, or -1
// after a message (quietly when the user gave up waiting).
//
// fdef.def opened with no sharing is the database lock: the write takes the
// lock (waiting for another user's update) and goes through its handle, so
// that the core knows the change for the session's own. Were the file opened
// apart, the session's next change check would take its own write for
// another user's redefinition and read the database again, emptying its
// result sets. No journal: the block is one write that no other update
// touches.
int scriviImpostazioniImmagini(HWND window, const ImageNamingSettings& settings) {
  const LONG_PTR locked = testLockLock(window, window, program.session);
  if (locked <= 0) return -1;  // reported ("F002" naming the file), or the wait given up
  HANDLE lock = nullptr;
  {
    Locked<SessioneDB> s(program.session);
    if (s) lock = s->databaseLock;
  }
  ImageWrite written = ImageWrite::writeFailed;
  if (lock) {
    std::unique_ptr<File> held = win::borrowedFile(lock);
    written = writeImageNaming(*held, settings);
  }
  unlockDB(program.session);
  switch (written) {
    case ImageWrite::ok:
      return 1;
    case ImageWrite::invalid:  // the dialog refuses such names before
      return -1;
    case ImageWrite::writeFailed:
      messErrore("F008", "", program.session);
      return -1;
  }
  return -1;
}

INT_PTR CALLBACK ImpImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_IMAGE_MANUAL, IDC_IMAGE_AUTOMATIC, IDC_IMAGE_MANUAL);
        SetFocus(GetDlgItem(dialog, IDC_IMAGE_MANUAL));
        return FALSE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            EndDialog(dialog, win::isChecked(dialog, IDC_IMAGE_AUTOMATIC) ? IDC_IMAGE_AUTOMATIC : IDC_IMAGE_MANUAL);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

// OK of "AutoImgProc": the new settings, or nothing while the dialog stays.
std::optional<ImageNamingSettings> takeAutomaticSettings(HWND dialog) {
  ImageNamingSettings made;
  made.automatic = true;
  made.folder = win::controlText(dialog, IDC_IMAGE_FOLDER);
  made.baseName = win::controlText(dialog, IDC_IMAGE_BASE_NAME);
  // The folder is taken as it is; both texts together must end inside block 0.
  if (made.folder.empty() || made.folder.size() + made.baseName.size() > kImageNamesLimit) {
    win::messageBeep();
    SetFocus(GetDlgItem(dialog, IDC_IMAGE_FOLDER));
    return std::nullopt;
  }
  if (made.baseName.empty()) {
    win::messageBeep();
    SetFocus(GetDlgItem(dialog, IDC_IMAGE_BASE_NAME));
    return std::nullopt;
  }
  const BaseNameCheck check = controllaNomeImmagine(made.baseName);
  if (check.refusal) {
    messErrore(check.refusal, "", program.session);
    SetFocus(GetDlgItem(dialog, IDC_IMAGE_BASE_NAME));
    return std::nullopt;
  }
  made.counter = check.counter;
  const LRESULT type = SendDlgItemMessageA(dialog, IDC_IMAGE_TYPE, CB_GETCURSEL, 0, 0);
  made.type = static_cast<uint16_t>(type == CB_ERR ? 1 : type + 1);
  return made;
}

INT_PTR CALLBACK AutoImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        HWND types = GetDlgItem(dialog, IDC_IMAGE_TYPE);
        for (const char* label : kImageTypeLabels) win::addComboItem(types, label);
        SendMessageA(types, CB_SETCURSEL, 0, 0);
        SetFocus(GetDlgItem(dialog, IDC_IMAGE_FOLDER));
        return FALSE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            // The new settings are made whole before the old ones go.
            if (std::optional<ImageNamingSettings> made = takeAutomaticSettings(dialog)) {
              imageSettings = std::move(made);
              EndDialog(dialog, 1);
            }
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

INT_PTR CALLBACK ImpEntryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    const int choices[] = {IDC_ENTRY_SAME_DATA, IDC_ENTRY_DEFAULTS, IDC_ENTRY_HELP_TEXTS};
    switch (message) {
      case WM_INITDIALOG:
        win::setChecked(dialog, IDC_ENTRY_SAME_DATA, true);
        SetFocus(GetDlgItem(dialog, IDC_ENTRY_SAME_DATA));
        return FALSE;
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        for (int choice : choices) {
          if (id != choice) continue;
          for (int other : choices) win::setChecked(dialog, other, other == id);
          return TRUE;
        }
        if (id == IDOK) {
          for (int choice : choices) {
            if (win::isChecked(dialog, choice)) EndDialog(dialog, choice);
          }
          return TRUE;
        }
        if (id == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        return FALSE;
      }
    }
    return FALSE;
  });
}

bool databaseReady(HWND frame) {
  {
    Locked<SessioneDB> s(program.session);
    if (!s || s->databaseCode == 0) return false;
  }
  if (testAutorizzazioneComando(7, TRUE) <= 0) return false;
  return definitionChecked(frame);
}

}  // namespace

int impostazioniImmagini(HWND frame) {
  if (!databaseReady(frame)) return 0;
  const INT_PTR choice = DialogBoxParamA(program.resources, "ImpImgProc", frame, ImpImgProc, 0);
  if (choice != IDC_IMAGE_MANUAL && choice != IDC_IMAGE_AUTOMATIC) return 1;
  if (!currentDatabaseHasImages()) {
    messErrore("Q030", "", program.session);
    return 1;
  }
  if (choice == IDC_IMAGE_AUTOMATIC) {
    if (DialogBoxParamA(program.resources, "AutoImgProc", frame, AutoImgProc, 0) != 1) return 1;
  } else {
    if (!imageSettings) imageSettings.emplace();
    imageSettings->automatic = false;
  }
  return scriviImpostazioniImmagini(frame, *imageSettings) == 1 ? 1 : 0;
}

int impostazioniInserimento(HWND frame) {
  if (!databaseReady(frame)) return 0;
  const INT_PTR choice = DialogBoxParamA(program.resources, "ImpEntryProc", frame, ImpEntryProc, 0);
  const char* exportName = choice == IDC_ENTRY_SAME_DATA    ? "stessiDati"
                           : choice == IDC_ENTRY_DEFAULTS   ? "datiDefault"
                           : choice == IDC_ENTRY_HELP_TEXTS ? "delucidazioni"
                                                            : nullptr;
  if (!exportName) return 1;
  using PFN_EntrySetting = LONG(WINAPI*)(HWND, HGLOBAL);
  // Until the data-entry library carries these settings, its missing export
  // is named with "G007".
  const std::optional<LONG> result =
      win::callByName<PFN_EntrySetting>(program.session, "vessin.dll", exportName, frame, program.session);
  return result ? static_cast<int>(*result) : 0;
}

}  // namespace tolmeris::frame
