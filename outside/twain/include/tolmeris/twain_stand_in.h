// Our stand-in source manager twain_32.dll and the one source it offers, for
// a machine without a scanner. It follows a script, a text file named by the
// environment variable TOLMERIS_TWAIN_SCRIPT, one directive a line:
//   log <file>          every call is written there, one line each
//   fail <MESSAGE>...   these messages answer TWRC_FAILURE (e.g. OPENDS)
//   pages <RESULT>...   the pending transfers and what each MSG_GET answers:
//                       XFERDONE, CANCEL, FAILURE or CHECKSTATUS
//   size <width> <height>   of every page (24-bit), 8 x 8 when not given
//   close               on enabling, the source asks to be closed at once
//   hold                on enabling, the source posts no event: whoever plays
//                       the user posts kSourceEventName to the parent window
// The log holds "<GROUP>/<ARGUMENT>/<MESSAGE> <result>" for each call (a
// PROCESSEVENT only when the source took the event), and "unload" or
// "unload live" (a manager or source still open) when the library goes.
// Page n (from 0) is filled with the colour blue n * 16 + 1, green 0x80,
// red 0x20.
#pragma once

namespace tolmeris::twain {

// The message a source posts to its parent window with MSG_XFERREADY or
// MSG_CLOSEDSREQ in wParam.
inline constexpr char kSourceEventName[] = "TolmerisTwainSourceEvent";
inline constexpr char kScriptVariable[] = "TOLMERIS_TWAIN_SCRIPT";

}  // namespace tolmeris::twain
