// What the main program asks of the links library tethra, loaded by name for
// each call.
#pragma once

#include <windows.h>

inline constexpr char kTethraFile[] = "tethra.dll";

// (owner, record number, session block) -> the handle of the record's link
// list, 0 when the record has no links, -1 on error.
using PFN_FiltroLink = LONG_PTR(WINAPI*)(HWND owner, LONG record, HGLOBAL session);

// One node of a record's link list as FiltroLink returns it: a movable
// zero-filled block per valid link, in chain order, each naming the next.
struct ListaLegami {
  char fieldCode[4];     // the origin field's code (empty for a whole-record link)
  LONG start;            // the stretch's offset in the field's displayed text
  LONG length;           // the stretch's characters (the stored length less its zero)
  HGLOBAL text;          // the stretch's text, or 0
  char label[31];
  char database[21];     // kinds 0 and 1: the target database
  LONG record;           // kinds 0 and 1: the target record
  char second[31];       // the link's second text (reserved, empty as written)
  HGLOBAL path;          // kind 2: the target file's full path; 0 for a record link
  LONG editWord;         // for the link-editing dialog; 0 as returned
  HGLOBAL next;          // 0 at the end
};

// One linked stretch on one display line, as the record window hands the
// clicked one to ViewLink: stretches with the same start and length that
// follow it are the other links of the same text.
struct TrattoLegame {
  LONG start;
  LONG length;
  char label[31];
  char database[21];
  LONG record;
  char second[31];
  HGLOBAL path;  // a copy of the file path, or 0
  TrattoLegame* next;
};

// Frees every node of a link list with its texts.
inline void liberaListaLegami(HGLOBAL list) {
  for (int guard = 0; list && guard < 1000000; ++guard) {
    HGLOBAL next = nullptr;
    if (auto* node = static_cast<ListaLegami*>(GlobalLock(list))) {
      if (node->text) GlobalFree(node->text);
      if (node->path) GlobalFree(node->path);
      next = node->next;
      GlobalUnlock(list);
    }
    GlobalFree(list);
    list = next;
  }
}

// (owner, first stretch of the clicked text, session block) -> 0 cancelled,
// a file's open result, or the viewer's result.
using PFN_ViewLink = LONG(WINAPI*)(HWND owner, TrattoLegame* span, HGLOBAL session);
// (owner, session block) -> 1 deleted or declined, 0 failure.
using PFN_eliminaTuttiLegami = LONG(WINAPI*)(HWND owner, HGLOBAL session);
