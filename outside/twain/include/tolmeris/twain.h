// The scanner protocol as the main program speaks it to the source manager
// twain_32.dll: the records it passes (packed to 2 bytes, as the manager
// expects), the data groups, argument types, messages and return codes it
// uses, and the manager's entry point, export ordinal 1.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tolmeris::twain {

#pragma pack(push, 2)

// A fixed text of at most 33 characters and its terminating zero.
using Str32 = char[34];

struct Version {
  uint16_t majorNum;
  uint16_t minorNum;
  uint16_t language;
  uint16_t country;
  Str32 info;
};

// Who is talking: the application or a source.
struct Identity {
  uint32_t id;
  Version version;
  uint16_t protocolMajor;
  uint16_t protocolMinor;
  uint32_t supportedGroups;
  Str32 manufacturer;
  Str32 productFamily;
  Str32 productName;
};

struct UserInterface {
  uint16_t showUI;
  uint16_t modalUI;
  HANDLE parent;
};

// A message of the application's loop offered to the source, and what the
// source made of it.
struct Event {
  void* message;  // MSG*
  uint16_t twainMessage;
};

struct PendingTransfers {
  uint16_t count;
  uint32_t reserved;
};

#pragma pack(pop)

static_assert(sizeof(Identity) == 156, "the manager reads identities of 156 bytes");

// Data groups.
inline constexpr uint32_t DG_CONTROL = 0x0001;
inline constexpr uint32_t DG_IMAGE = 0x0002;

// Data argument types.
inline constexpr uint16_t DAT_EVENT = 0x0002;
inline constexpr uint16_t DAT_IDENTITY = 0x0003;
inline constexpr uint16_t DAT_PARENT = 0x0004;
inline constexpr uint16_t DAT_PENDINGXFERS = 0x0005;
inline constexpr uint16_t DAT_USERINTERFACE = 0x0009;
inline constexpr uint16_t DAT_IMAGENATIVEXFER = 0x0104;

// Messages.
inline constexpr uint16_t MSG_GET = 0x0001;
inline constexpr uint16_t MSG_GETDEFAULT = 0x0003;
inline constexpr uint16_t MSG_RESET = 0x0007;
inline constexpr uint16_t MSG_XFERREADY = 0x0101;
inline constexpr uint16_t MSG_CLOSEDSREQ = 0x0102;
inline constexpr uint16_t MSG_OPENDSM = 0x0301;
inline constexpr uint16_t MSG_CLOSEDSM = 0x0302;
inline constexpr uint16_t MSG_OPENDS = 0x0401;
inline constexpr uint16_t MSG_CLOSEDS = 0x0402;
inline constexpr uint16_t MSG_USERSELECT = 0x0403;
inline constexpr uint16_t MSG_DISABLEDS = 0x0501;
inline constexpr uint16_t MSG_ENABLEDS = 0x0502;
inline constexpr uint16_t MSG_PROCESSEVENT = 0x0601;
inline constexpr uint16_t MSG_ENDXFER = 0x0701;

// Return codes.
inline constexpr uint16_t TWRC_SUCCESS = 0;
inline constexpr uint16_t TWRC_FAILURE = 1;
inline constexpr uint16_t TWRC_CHECKSTATUS = 2;
inline constexpr uint16_t TWRC_CANCEL = 3;
inline constexpr uint16_t TWRC_DSEVENT = 4;
inline constexpr uint16_t TWRC_NOTDSEVENT = 5;
inline constexpr uint16_t TWRC_XFERDONE = 6;

// Supported groups of the application: control and image.
inline constexpr uint32_t kControlAndImage = DG_CONTROL | DG_IMAGE;

// The manager's entry point: origin, destination (or none), data group,
// argument type, message, data.
using DsmEntry = uint16_t(WINAPI*)(Identity* origin, Identity* destination, uint32_t group, uint16_t argument,
                                   uint16_t message, void* data);

}  // namespace tolmeris::twain
