// The session block: the one record that every program and library of the
// suite works on. A program creates it once (zero-filled, movable), passes its
// handle to every call, and frees it at the end; a library locks it for the
// length of one call and never keeps it locked.
//
// The block lives only in memory, so its layout follows the platform: handle
// fields are pointer-sized and the block is allocated with sizeof(SessioneDB).
#pragma once

#include <windows.h>

#include <cstdint>

struct AlberoCodifica;  // a node of the record-text decode tree (text_codec.h)

// One entry of the record-text code table: a byte value and its Huffman code,
// one code bit a byte, from the root to the leaf.
struct VoceCodice {
  uint8_t value;
  int32_t length;
  uint8_t bits[20];
};

struct SessioneDB {
  int32_t databaseCode;          // code of the open database (1..99); 0 = none
  char databaseName[24];         // catalogue name, trailing blanks cut
  int32_t wordPositions;         // definition block 1 byte 24
  int32_t textsCoded;            // 1: record texts stored Huffman-coded
  int32_t nextRecord;            // one more than the highest record number
  int32_t maintenanceCounter;    // definition block 1 offset 25
  int32_t liveRecords;           // definition block 1 offset 34: records not deleted
  HGLOBAL databaseList;          // the main program's database list
  HGLOBAL programFolder;         // text: folder of the running program, no trailing backslash
  HGLOBAL databaseRoot;          // text: registry "path bd"
  HGLOBAL localRoot;             // text: registry "path local"
  HGLOBAL fieldTable;            // TabellaCampi of the open database
  HGLOBAL layout;                // current form layout: a block with the bytes of its layout entry
  uint8_t* currentResult;        // BitmapRisultato, virtual memory
  uint8_t* previousResult;       // second BitmapRisultato, same size
  int32_t freeQueryMode;         // 0: free query of the query library; else the own query dialog
  int32_t catalogueKind;         // kind of the open database in the catalogue; 0 = DDE query server
  int32_t openAtStart;           // 1: open a database at start-up
  int32_t caseInsensitiveSearch; // query setting
  char owner[128];               // registry "owner": name and organisation joined by '#'
  int32_t language;              // 100 Italian, 101 English, 102 Greek
  int32_t recordInHand;          // record handed to modification, duplication or deletion
  char linkCaption[56];          // caption of the active record window, for links
  LOGFONTA queryFont;
  int32_t fontSetting;
  HMENU mainMenu;
  HGLOBAL workBlock;             // the main program's 24-byte work block
  int32_t noReshow;              // main program display flag
  HANDLE databaseLock;           // fdef.def held open exclusively; 0 = lock not held
  HGLOBAL optionChain;           // first of the query-setting records
  char profileName[32];          // signed-in user profile
  int32_t rightsCount;
  HGLOBAL rights;                // the profile's rights entries
  VoceCodice codeTable[256];     // record-text code table
  AlberoCodifica* decodeTree;    // root of the decode tree; 0 = not built
  char workStep[32];             // current data-entry work step; empty = none
  HINSTANCE resourceLibrary;     // the language resource library
  FILETIME definitionTime;       // creation time of fdef.def when it was read
};

// Language codes of the session block.
inline constexpr int32_t kLanguageItalian = 100;
inline constexpr int32_t kLanguageEnglish = 101;
inline constexpr int32_t kLanguageGreek = 102;

// The registry key of the suite, under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
inline constexpr char kRegistryKey[] = "SOFTWARE\\VARDUIN\\Tolmeris\\2.1";

// Layout of the block that leggiIni returns.
inline constexpr size_t kIniBlockSize = 204;
inline constexpr size_t kIniOwnerOffset = 0;
inline constexpr size_t kIniOwnerMax = 99;
inline constexpr size_t kIniLanguageOffset = 100;
inline constexpr size_t kIniLanguageMax = 103;
