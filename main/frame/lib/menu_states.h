// The enabled and greyed states of the frame's menu items and toolbar buttons
// for each state of the program, as data that the frame applies in order (a
// later change of the same item wins).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tolmeris::frame {

enum class StateTarget {
  MenuItem,  // a menu item by command id
  SubMenu,   // a pop-up by position: `id` its position inside the top-level pop-up `parent`
  Toolbar,   // a frame toolbar button by command id
  Check,     // the check mark of a menu item by command id
  RecordToolbar,  // a button of the active record window's toolbar by command id
};

struct StateChange {
  StateTarget target;
  int id;
  bool on;
  int parent = 0;
};

// Positions of the pop-ups inside "MainMenu" that the states switch.
inline constexpr int kToolsMenu = 6;
inline constexpr int kLinksSubMenu = 2;
inline constexpr int kSuperUserMenu = 7;
inline constexpr int kDefineSubMenu = 0;
inline constexpr int kReorganiseSubMenu = 5;
inline constexpr int kQueryMenu = 5;
inline constexpr int kViewMenu = 2;

// rights[n] holds when the gate grants operation n (1 search .. 7 administration); rights[0] is unused.
using Rights = std::array<bool, 8>;

// The rights pass: run after login and whenever a database is opened or changed.
std::vector<StateChange> rightsPass(bool databaseCurrent, const Rights& rights, bool recordNumberShown);

// The state after the current database is closed.
std::vector<StateChange> noDatabaseState();

// A record window became active: the rights pass, then its own items.
// `linkState` is the shown record's link state (-1 no links, -2 no valid
// link of kind 0, else the chain head); `insideSession` whether the window
// lies inside a session window.
std::vector<StateChange> recordWindowState(bool databaseCurrent, const Rights& rights, bool recordNumberShown,
                                           int64_t linkState, bool insideSession);

// A text window became active.
std::vector<StateChange> textWindowState();

// A session without a result window (a folder) became active: the rights pass, then its items.
std::vector<StateChange> sessionWithoutResultState(bool databaseCurrent, const Rights& rights,
                                                   bool recordNumberShown);

// A session has no active child left.
std::vector<StateChange> noActiveChildState();

// The same changes with each item once, at its last (winning) value, in the
// order of those last changes: what applying `changes` in order leaves.
std::vector<StateChange> finalChanges(const std::vector<StateChange>& changes);

// The frame toolbar buttons left enabled when it is made; every other is disabled.
inline constexpr std::array<int, 3> kToolbarEnabledAtStart = {200, 203, 273};

// The width of the database combo box: 8 button widths, or the room left up
// to 15 pixels before the toolbar's right edge when 8 widths would reach it;
// never below 0.
int databaseComboWidth(int buttonWidth, int buttonRight, int toolbarRight);

// The session's language code (100, 101, 102) for the registry's language
// name, 0 for a name the suite has no language for.
int languageCodeForName(const char* name);

}  // namespace tolmeris::frame
