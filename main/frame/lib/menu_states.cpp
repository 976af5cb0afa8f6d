/*
 * Builds lists of on/off changes for menu items, pop-ups, check marks and toolbar buttons, one
 * list per situation of the frame. Nothing is applied here and no state is kept between calls.
 * Order carries meaning, because a later change of the same item overrides an earlier one: two of
 * the lists start with the rights pass and then correct it. An item that a list leaves out keeps
 * its present state.
 */
#include "menu_states.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace tolmeris::frame {
namespace {

// Collects changes in call order; the adding methods return the object so that calls chain.
// Nothing is merged, so an item named twice stays in the list twice until finalChanges reduces it.
class Changes {
 public:
  Changes& items(std::initializer_list<int> ids, bool on) {
    for (int id : ids) list_.push_back({StateTarget::MenuItem, id, on});
    return *this;
  }
  Changes& range(int first, int last, bool on) {
    for (int id = first; id <= last; ++id) list_.push_back({StateTarget::MenuItem, id, on});
    return *this;
  }
  Changes& buttons(std::initializer_list<int> ids, bool on) {
    for (int id : ids) list_.push_back({StateTarget::Toolbar, id, on});
    return *this;
  }
  // The position goes into id and is unique only together with its parent, which finalChanges
  // therefore compares too.
  Changes& subMenu(int parent, int position, bool on) {
    list_.push_back({StateTarget::SubMenu, position, on, parent});
    return *this;
  }
  Changes& recordButtons(std::initializer_list<int> ids, bool on) {
    for (int id : ids) list_.push_back({StateTarget::RecordToolbar, id, on});
    return *this;
  }
  Changes& append(std::vector<StateChange> more) {
    list_.insert(list_.end(), more.begin(), more.end());
    return *this;
  }
  Changes& check(int id, bool on) {
    list_.push_back({StateTarget::Check, id, on});
    return *this;
  }
  std::vector<StateChange> take() { return std::move(list_); }

 private:
  std::vector<StateChange> list_;
};

}  // namespace

std::vector<StateChange> rightsPass(bool databaseCurrent, const Rights& rights, bool recordNumberShown) {
  Changes c;
  if (databaseCurrent) c.items({201}, true);
  if (rights[1]) {
    c.items({219, 223}, true).range(232, 236, true).range(244, 247, true).buttons({244, 246, 233}, true);
    c.check(223, recordNumberShown);
  } else {
    // Item 248 and button 208 are greyed here but not enabled in the branch above; the record
    // window's list does that.
    c.items({219, 223}, false).range(232, 236, false).range(244, 248, false).buttons({244, 246, 208, 233}, false);
  }
  // This settles item 219: with rights[1] but not rights[6] it is enabled above and greyed here.
  c.items({219, 278, 254, 255, 264}, rights[6]).buttons({254}, rights[6]);
  c.items({226}, rights[4]).buttons({226}, rights[4]);
  c.items({229}, rights[3]).buttons({229}, rights[3]);
  if (rights[2]) {
    c.items({215, 216, 280, 217}, true).buttons({217, 215}, true);
  } else {
    c.items({215, 216, 280, 217, 218}, false).buttons({217, 215}, false);
  }
  if (rights[5]) {
    c.subMenu(kToolsMenu, kLinksSubMenu, true).items({253}, true);
  } else {
    // Button 246 may have been enabled under rights[1]; without rights[5] this later change greys
    // it, while menu item 246 stays enabled.
    c.subMenu(kToolsMenu, kLinksSubMenu, false).range(250, 253, false).buttons({246, 222, 250}, false);
  }
  const bool admin = rights[7];
  c.items({243, 257, 256, 279}, admin)
      .subMenu(kSuperUserMenu, kDefineSubMenu, admin)
      .subMenu(kSuperUserMenu, kReorganiseSubMenu, admin)
      .range(258, 263, admin)
      .range(265, 268, admin)
      .items({270, 271}, admin)
      .buttons({243}, admin);
  return c.take();
}

// No right is consulted, as this list only greys; the rights pass of the next opened database
// enables what the rights allow.
std::vector<StateChange> noDatabaseState() {
  Changes c;
  c.items({201, 204, 205, 208, 209}, false).range(211, 214, false).items({219, 222, 223}, false);
  c.items({226, 229, 215, 216, 280, 217, 218}, false).range(232, 237, false).items({243}, false);
  c.range(244, 248, false).items({257, 249}, false).subMenu(kToolsMenu, kLinksSubMenu, false);
  c.range(250, 256, false).items({279, 263, 264}, false).subMenu(kSuperUserMenu, kReorganiseSubMenu, false);
  c.range(265, 268, false);
  c.buttons({244, 246, 222, 249, 250, 208, 204, 211, 212, 213, 214, 233, 243, 217, 215, 229, 226, 254}, false);
  return c.take();
}

std::vector<StateChange> recordWindowState(bool databaseCurrent, const Rights& rights, bool recordNumberShown,
                                           int64_t linkState, bool insideSession) {
  Changes c;
  // The rights pass goes first so that the lines below can override it: items 232 to 236, greyed
  // without rights[1], are enabled for a record window whatever that right says.
  c.append(rightsPass(databaseCurrent, rights, recordNumberShown));
  c.items({204, 205, 208, 209}, true).buttons({204, 208}, true);
  c.range(211, 213, false).buttons({211, 212, 213}, false).items({214}, true).buttons({214}, true);
  c.items({219}, rights[6]);
  c.items({222, 223}, true).buttons({222}, true);
  c.items({226}, rights[4]).buttons({226}, rights[4]);
  // Item 229 follows rights[2] here but is set again by rights[3] in the next statement, which
  // wins: with rights[2] true and rights[3] false it ends greyed.
  c.items({229, 215, 216, 280, 217, 218}, rights[2]).recordButtons({308, 307, 280}, rights[2]).buttons({217}, rights[2]);
  c.buttons({215}, rights[2]).items({229}, rights[3]);
  c.range(232, 236, true).buttons({233}, true).items({237}, false).items({243}, rights[7]).buttons({243}, rights[7]);
  c.range(244, 248, true).buttons({244, 246}, true).items({257}, rights[7]);
  c.items({249}, true).buttons({249}, true);
  if (rights[5]) {
    c.items({250, 253}, true).buttons({250}, true);
    // Outside a session window items 251 and 252 are not touched and keep the state they had.
    if (insideSession) {
      if (linkState == -1) {
        c.items({251, 252}, false);
      } else if (linkState == -2) {
        c.items({251}, false).items({252}, true);
      } else {
        c.items({251, 252}, true);
      }
    }
  } else {
    c.range(250, 253, false).buttons({250}, false);
  }
  c.items({254, 255}, rights[6]).buttons({254}, rights[6]).items({256, 279}, rights[7]);
  return c.take();
}

std::vector<StateChange> textWindowState() {
  Changes c;
  c.items({204, 205, 208}, true).buttons({204, 208}, true).range(211, 214, true).buttons({211, 212, 213, 214}, true);
  c.items({237}, true);
  c.items({209, 219, 222, 223, 226, 229, 215, 216, 280, 217, 218}, false).buttons({222, 226, 229, 217, 215}, false);
  c.range(232, 236, false).items({243}, false).buttons({233, 243}, false);
  c.range(244, 248, false).items({257}, false).buttons({244, 246}, false);
  c.items({249}, false).range(250, 256, false).items({279}, false).buttons({249, 250, 254}, false);
  // Items 263 to 268 come back with the next rights pass: 264 follows rights[6], the others
  // rights[7].
  c.range(263, 268, false);
  return c.take();
}

std::vector<StateChange> sessionWithoutResultState(bool databaseCurrent, const Rights& rights,
                                                   bool recordNumberShown) {
  Changes c;
  c.append(rightsPass(databaseCurrent, rights, recordNumberShown));
  c.items({204, 205}, true).buttons({204}, true);
  // From here on the list greys much of what the rights pass enabled; item 229 is not named again,
  // so it keeps the value of rights[3].
  c.items({208, 209}, false).buttons({208}, false).range(211, 214, false).buttons({211, 212, 213, 214}, false);
  c.items({219, 222, 223, 226}, false).buttons({222, 226}, false);
  c.items({215, 216, 280, 217, 218}, false).buttons({217, 215}, false);
  c.range(232, 237, false).items({243}, false).buttons({233, 243}, false);
  c.range(244, 248, false).items({257}, false).buttons({244, 246}, false);
  c.items({249}, false).buttons({249}, false).range(250, 253, false).buttons({250}, false);
  c.range(254, 256, false).items({279}, false).buttons({254}, false);
  return c.take();
}

// There is no rights pass here, so items that depend on rights, such as 226 and 229, stay as they
// were.
std::vector<StateChange> noActiveChildState() {
  Changes c;
  c.items({204, 205, 208, 209}, false).buttons({204, 208}, false);
  c.range(211, 214, false).buttons({211, 212, 213, 214}, false);
  c.items({222}, false).buttons({222}, false).items({218, 237, 248, 249}, false).buttons({249}, false);
  c.range(250, 252, false).buttons({250}, false);
  return c.take();
}

std::vector<StateChange> finalChanges(const std::vector<StateChange>& changes) {
  const auto same = [](const StateChange& a, const StateChange& b) {
    return a.target == b.target && a.id == b.id && a.parent == b.parent;
  };
  std::vector<StateChange> last;
  for (size_t i = 0; i < changes.size(); ++i) {
    // A change is kept only if no later one concerns the same item: 219 on, 222 off, 219 off gives
    // 222 off, 219 off.
    const auto later = std::find_if(changes.begin() + static_cast<std::ptrdiff_t>(i) + 1, changes.end(),
                                    [&](const StateChange& c) { return same(c, changes[i]); });
    if (later == changes.end()) last.push_back(changes[i]);
  }
  return last;
}

int databaseComboWidth(int buttonWidth, int buttonRight, int toolbarRight) {
  int width = 8 * buttonWidth;
  // With buttonWidth 24, buttonRight 300 and toolbarRight 500, 192 + 300 + 10 = 502 reaches the
  // edge, so the width becomes 500 - 300 - 15 = 185; with toolbarRight 503 it stays 192.
  if (width + buttonRight + 10 >= toolbarRight) width = toolbarRight - buttonRight - 15;
  return width < 0 ? 0 : width;
}

// The comparison is exact, so case counts, and null gives the same 0 as an unknown name.
int languageCodeForName(const char* name) {
  if (!name) return 0;
  if (std::strcmp(name, "Italiano") == 0) return 100;
  if (std::strcmp(name, "Inglese") == 0) return 101;
  if (std::strcmp(name, "Greco") == 0) return 102;
  return 0;
}

}  // namespace tolmeris::frame
