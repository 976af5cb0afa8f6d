// The program's one connection to a scanner: commands 230 (choose the source)
// and 231 (scan) for a requesting window, the filter that offers every
// message of the program's loops to an open source, and the hand-over of the
// scanned pages to the requesting window's image field.
#include <cstring>

#include "frame.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/notelk.h"
#include "tolmeris/twain.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {

struct StatoTwain {
  int32_t managerOpen;
  int32_t sourceOpen;
  int32_t sourceEnabled;
  twain::Identity application;
  twain::Identity source;
  HWND owner;
  HMODULE library;
};
static_assert(sizeof(void*) != 4 || sizeof(StatoTwain) == 332, "the 32-bit program's state block is 332 bytes");

namespace {

using win::Locked;

HGLOBAL statoTwain = nullptr;
bool transferFinished = false;
// The source offered pages that were neither taken nor reset.
bool transfersPending = false;
// The owner was told that the scan ended.
bool endAnnounced = false;

constexpr char kTwainLibrary[] = "twain_32.dll";

uint16_t callManager(StatoTwain& s, twain::Identity* destination, uint32_t group, uint16_t argument,
                     uint16_t message, void* data) {
  auto entry = reinterpret_cast<twain::DsmEntry>(
      reinterpret_cast<void*>(GetProcAddress(s.library, MAKEINTRESOURCEA(1))));
  if (!entry) return twain::TWRC_FAILURE;
  return entry(&s.application, destination, group, argument, message, data);
}

void fillApplicationIdentity(twain::Identity& identity) {
  identity.id = 0;
  identity.version.majorNum = 1;
  identity.version.minorNum = 5;
  identity.version.language = 8;
  identity.version.country = 39;
  std::strcpy(identity.version.info, "TWAIN Twacker 1.5  Beta 5.0  9/9/93");
  identity.protocolMajor = 1;
  identity.protocolMinor = 5;
  identity.supportedGroups = twain::kControlAndImage;
  std::strcpy(identity.manufacturer, "ZED Azodede Roroz");
  std::strcpy(identity.productFamily, "Tolmeris Toolkit");
  std::strcpy(identity.productName, "Tolmeris");
}

// A new state block for `owner` with the manager's library loaded; nullptr
// when it cannot be had (reported).
HGLOBAL makeState(HWND owner) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(StatoTwain));
  if (!block) {
    messErrore("G001", "", program.session);
    return nullptr;
  }
  HMODULE library = nullptr;
  {
    Locked<StatoTwain> s(block);
    fillApplicationIdentity(s->application);
    s->owner = owner;
    library = s->library = LoadLibraryA(kTwainLibrary);
  }
  if (!library) {
    messErrore("G007", kTwainLibrary, program.session);
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

bool openManager(StatoTwain& s) {
  HWND window = s.owner;
  if (callManager(s, nullptr, twain::DG_CONTROL, twain::DAT_PARENT, twain::MSG_OPENDSM, &window) !=
      twain::TWRC_SUCCESS)
    return false;
  s.managerOpen = 1;
  return true;
}

// Closes whatever is still open (pending pages reset, the source disabled and
// closed, the manager closed), then unloads the manager and frees the block.
// A manager that keeps a source open stays loaded: unloading it would pull
// the code from under the source.
void releaseState() {
  if (!statoTwain) return;
  bool stillOpen = false;
  {
    Locked<StatoTwain> s(statoTwain);
    if (s && s->library) {
      if (s->sourceOpen && transfersPending) {
        twain::PendingTransfers pending{};
        callManager(*s.get(), &s->source, twain::DG_CONTROL, twain::DAT_PENDINGXFERS, twain::MSG_RESET, &pending);
      }
      transfersPending = false;
      if (s->sourceEnabled) disabilitaSorgente(*s.get());
      if (s->sourceOpen) chiudiSorgente(*s.get());
      if (s->managerOpen) chiudiGestoreSorgenti(*s.get());
      stillOpen = s->sourceOpen || s->managerOpen;
      if (!stillOpen) FreeLibrary(s->library);
    }
  }
  GlobalFree(statoTwain);
  statoTwain = nullptr;
}

// The window that takes the pages: the owner's image field names it.
HWND imageTarget(HWND owner) {
  if (!owner || !IsWindow(owner)) return nullptr;
  auto field = reinterpret_cast<HWND>(GetWindowLongPtrA(owner, entry_window::kImageField));
  if (!field || !IsWindow(field)) return nullptr;
  auto target = reinterpret_cast<HWND>(GetWindowLongPtrA(field, entry_window::kImageField));
  return target && IsWindow(target) ? target : nullptr;
}

void announceEnd(HWND owner) {
  if (endAnnounced) return;
  endAnnounced = true;
  SendMessageA(owner, kScanStateMessage, 0, 0);
}

// Disables and closes the source and, when both went well, the manager.
void closeAll(StatoTwain& s) {
  disabilitaSorgente(s);
  if (chiudiSorgente(s)) chiudiGestoreSorgenti(s);
}

// Opens the manager and the source as needed and enables the source with its
// interface shown over `parent`; false (reported where the steps say) when
// any of it fails.
bool startSource(HWND parent) {
  Locked<StatoTwain> s(statoTwain);
  if (!s->managerOpen && !openManager(*s.get())) return false;
  if (!s->sourceOpen) {
    if (callManager(*s.get(), nullptr, twain::DG_CONTROL, twain::DAT_IDENTITY, twain::MSG_OPENDS, &s->source) !=
        twain::TWRC_SUCCESS) {
      chiudiSorgente(*s.get());
      return false;
    }
    s->sourceOpen = 1;
  }
  twain::UserInterface ui{1, 0, parent};
  if (callManager(*s.get(), &s->source, twain::DG_CONTROL, twain::DAT_USERINTERFACE, twain::MSG_ENABLEDS, &ui) !=
      twain::TWRC_SUCCESS) {
    messErrore("Q009", "", program.session);
    if (chiudiSorgente(*s.get())) chiudiGestoreSorgenti(*s.get());
    return false;
  }
  s->sourceEnabled = 1;
  return true;
}

}  // namespace

LONG selezionaSorgenteTwain(HWND frame, HWND owner) {
  (void)frame;
  if (statoTwain) {
    {
      Locked<StatoTwain> s(statoTwain);
      if (s && s->sourceEnabled) return 1;
    }
    releaseState();
  }
  statoTwain = makeState(owner);
  if (!statoTwain) return -1;
  bool opened = false;
  {
    Locked<StatoTwain> s(statoTwain);
    opened = openManager(*s.get());
    if (opened) {
      callManager(*s.get(), nullptr, twain::DG_CONTROL, twain::DAT_IDENTITY, twain::MSG_GETDEFAULT, &s->source);
      callManager(*s.get(), nullptr, twain::DG_CONTROL, twain::DAT_IDENTITY, twain::MSG_USERSELECT, &s->source);
    }
  }
  if (!opened) {
    messErrore("Q013", "", program.session);
    releaseState();
    return -1;
  }
  if (owner && IsWindow(owner)) SetFocus(owner);
  return 1;
}

LONG acquisisciTwain(HWND parent, HWND owner) {
  if (!statoTwain) {
    statoTwain = makeState(owner);
    if (!statoTwain) return -1;
  } else {
    Locked<StatoTwain> s(statoTwain);
    // A scan under way keeps its owner: a second window does not take its pages.
    if (s->sourceEnabled) return 1;
    s->owner = owner;
  }
  if (!startSource(parent)) {
    releaseState();
    return -1;
  }
  transferFinished = false;
  endAnnounced = false;
  SendMessageA(owner, kScanStateMessage, 1, 0);
  // The scan's own loop serves the whole program until the source is done.
  bool quit = false;
  WPARAM quitCode = 0;
  MSG message;
  while (!transferFinished) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quitCode = message.wParam;
      break;
    }
    if (got == -1) break;
    if (filtroTwain(&message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  releaseState();
  announceEnd(owner);
  // The program's own loop ends on the quit message that ended this one.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return 1;
}

LONG filtroTwain(MSG* message) {
  if (!statoTwain || !message) return 0;
  Locked<StatoTwain> s(statoTwain);
  if (!s || !s->managerOpen || !s->sourceOpen) return 0;
  twain::Event event{message, 0};
  const bool consumed = callManager(*s.get(), &s->source, twain::DG_CONTROL, twain::DAT_EVENT, twain::MSG_PROCESSEVENT,
                                    &event) == twain::TWRC_DSEVENT;
  switch (event.twainMessage) {
    case twain::MSG_XFERREADY:
      transfersPending = true;
      trasferimentoTwain(*s.get());
      transferFinished = true;
      break;
    case twain::MSG_CLOSEDSREQ:
      closeAll(*s.get());
      transferFinished = true;
      break;
    default:
      break;
  }
  return consumed ? 1 : 0;
}

LONG trasferimentoTwain(StatoTwain& s) {
  HWND target = imageTarget(s.owner);
  if (!target) return 0;
  twain::PendingTransfers pending{};
  do {
    HANDLE picture = nullptr;
    pending = twain::PendingTransfers{};
    const uint16_t result =
        callManager(s, &s.source, twain::DG_IMAGE, twain::DAT_IMAGENATIVEXFER, twain::MSG_GET, &picture);
    if (result == twain::TWRC_XFERDONE) {
      SendMessageA(target, kScannedPictureMessage, reinterpret_cast<WPARAM>(picture), 0);
      if (callManager(s, &s.source, twain::DG_CONTROL, twain::DAT_PENDINGXFERS, twain::MSG_ENDXFER, &pending) !=
          twain::TWRC_SUCCESS)
        messErrore("Q006", "", program.session);
    } else {
      messErrore(result == twain::TWRC_CANCEL    ? "Q070"
                 : result == twain::TWRC_FAILURE ? "Q006"
                                                 : "Q051",
                 "", program.session);
      if (callManager(s, &s.source, twain::DG_CONTROL, twain::DAT_PENDINGXFERS, twain::MSG_ENDXFER, &pending) !=
          twain::TWRC_SUCCESS)
        messErrore("Q017", "", program.session);
      SendMessageA(target, kScannedPictureMessage, 0, 0);
    }
  } while (pending.count != 0);
  transfersPending = false;
  closeAll(s);
  announceEnd(s.owner);
  SendMessageA(target, kScanEndedMessage, 0, 0);
  return 1;
}

LONG disabilitaSorgente(StatoTwain& s) {
  if (!s.sourceEnabled) return 1;
  twain::UserInterface ui{1, 0, nullptr};
  if (callManager(s, &s.source, twain::DG_CONTROL, twain::DAT_USERINTERFACE, twain::MSG_DISABLEDS, &ui) !=
      twain::TWRC_SUCCESS)
    messErrore("Q016", "", program.session);
  else
    s.sourceEnabled = 0;
  return 1;
}

LONG chiudiSorgente(StatoTwain& s) {
  if (s.sourceEnabled) {
    messErrore("Q084", "", program.session);
    return 0;
  }
  if (!s.sourceOpen) return 1;
  if (callManager(s, nullptr, twain::DG_CONTROL, twain::DAT_IDENTITY, twain::MSG_CLOSEDS, &s.source) !=
      twain::TWRC_SUCCESS) {
    messErrore("Q014", "", program.session);
  } else {
    s.sourceOpen = 0;
    s.source.id = 0;
    s.source.productName[0] = '\0';
  }
  return 1;
}

LONG chiudiGestoreSorgenti(StatoTwain& s) {
  if (!s.managerOpen) return 1;
  if (s.sourceOpen) {
    messErrore("Q084", "", program.session);
    return 0;
  }
  HWND window = program.frame;
  if (callManager(s, nullptr, twain::DG_CONTROL, twain::DAT_PARENT, twain::MSG_CLOSEDSM, &window) !=
      twain::TWRC_SUCCESS)
    messErrore("Q014", "", program.session);
  else
    s.managerOpen = 0;
  return 1;
}

void rilasciaTwain() { releaseState(); }

}  // namespace tolmeris::frame
