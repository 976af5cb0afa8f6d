// Dialog procedures: the parameter that a dialog is started with (a pointer
// or a value), or the state it makes when it starts, kept in DWLP_USER and
// handed back typed; the guard that lets no exception out of a procedure;
// the text of a control and the filling of a list.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace tolmeris::win {

namespace detail {

// What a dialog keeps for its lifetime, in DWLP_USER: its parameter or its
// state. Only the helpers below use it.
LONG_PTR keptDialogValue(HWND dialog);
void keepDialogValue(HWND dialog, LONG_PTR value);

}  // namespace detail

// The dialog's parameter as a T*: on WM_INITDIALOG `lParam` is kept and given
// back; on every later message the kept value; nullptr for messages that come
// before WM_INITDIALOG.
template <typename T>
T* dialogParam(HWND dialog, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    detail::keepDialogValue(dialog, static_cast<LONG_PTR>(lParam));
    return reinterpret_cast<T*>(lParam);
  }
  return reinterpret_cast<T*>(detail::keptDialogValue(dialog));
}

// The kept parameter of a dialog whose WM_INITDIALOG has passed.
template <typename T>
T* dialogParam(HWND dialog) {
  return reinterpret_cast<T*>(detail::keptDialogValue(dialog));
}

// The dialog's parameter as a value (a record number, an index, a control
// id): kept on WM_INITDIALOG as dialogParam keeps a pointer, 0 for messages
// that come before it. A value of LONG_PTR's width or less comes back whole,
// its sign included.
template <typename T>
T dialogValue(HWND dialog, UINT message, LPARAM lParam) {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a value; dialogParam keeps a pointer");
  if (message == WM_INITDIALOG) {
    detail::keepDialogValue(dialog, static_cast<LONG_PTR>(lParam));
    return static_cast<T>(lParam);
  }
  return static_cast<T>(detail::keptDialogValue(dialog));
}

template <typename T>
T dialogValue(HWND dialog) {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a value; dialogParam keeps a pointer");
  return static_cast<T>(detail::keptDialogValue(dialog));
}

// State that a dialog makes when it starts and owns until its window goes
// (in place of a parameter: a dialog keeps one or the other). Made inside
// the procedure's guarded handler for each message:
//   DialogState<Splash> state(dialog, message);
// On WM_INITDIALOG a T is made (with T's default constructor) and kept; on
// every later message the kept one comes back; on WM_NCDESTROY, the last
// message of a window, it is deleted when `state` goes, after the handler.
// Null for messages before WM_INITDIALOG or after WM_NCDESTROY.
template <typename T>
class DialogState {
 public:
  DialogState(HWND dialog, UINT message) : dialog_(dialog), ending_(message == WM_NCDESTROY) {
    if (message == WM_INITDIALOG) {
      state_ = new T();
      detail::keepDialogValue(dialog, reinterpret_cast<LONG_PTR>(state_));
    } else {
      state_ = dialogParam<T>(dialog);
    }
  }
  ~DialogState() {
    if (!ending_ || !state_) return;
    detail::keepDialogValue(dialog_, 0);
    delete state_;
  }
  DialogState(const DialogState&) = delete;
  DialogState& operator=(const DialogState&) = delete;

  T* get() const { return state_; }
  T* operator->() const { return state_; }
  T& operator*() const { return *state_; }
  explicit operator bool() const { return state_ != nullptr; }

 private:
  HWND dialog_;
  bool ending_;
  T* state_ = nullptr;
};

// Runs `handler` (an INT_PTR() callable) for a dialog procedure and lets no
// exception cross the procedure: a failure calls `reportFailure` (which shows
// "G001" in the program's way), ends the dialog with `failed` and answers TRUE.
template <typename Report, typename Handler>
INT_PTR guardDialogWith(HWND dialog, Report&& reportFailure, Handler&& handler, INT_PTR failed = 0) noexcept {
  try {
    return handler();
  } catch (...) {
    try {
      reportFailure();
    } catch (...) {
    }
    EndDialog(dialog, failed);
    return TRUE;
  }
}

// Shows "G001" through the message service, in the language of `session`
// (which may be 0).
void showDialogFailure(HGLOBAL session) noexcept;

// guardDialogWith for the programs and libraries that show their messages
// through the message service.
template <typename Handler>
INT_PTR guardDialog(HWND dialog, HGLOBAL session, Handler&& handler, INT_PTR failed = 0) noexcept {
  return guardDialogWith(
      dialog, [session] { showDialogFailure(session); }, handler, failed);
}

// Shows a dialog maximised over the work area of the screen of `anchor` (the
// primary screen when none). It is first shown over the whole work area: a
// window maximised through ShowWindow before it is first shown may keep its
// template's size on screen where no window manager sizes it. It is then
// maximised as the system maximises, the work area its normal place too: a
// maximised state set on the style alone is one the window manager does not
// share, and its next word on the window restores it to the template's size.
void showMaximised(HWND dialog, HWND anchor);

// The whole text of a control, however long.
std::string controlText(HWND control);
std::string controlText(HWND dialog, int id);
void setControlText(HWND dialog, int id, const std::string& text);

bool isChecked(HWND dialog, int id);
void setChecked(HWND dialog, int id, bool on);

// Adds `text` to a list box with `data` as the item's data; the item's index,
// or -1.
LRESULT addListItem(HWND list, std::string_view text, LPARAM data = 0);
// The same for a combo box.
LRESULT addComboItem(HWND combo, std::string_view text, LPARAM data = 0);

// Fills a list box with one item for each element of `items`: `text(e)` as
// the item's text, `data(e)` as its data.
template <typename Range, typename Text, typename Data>
void fillList(HWND list, const Range& items, Text&& text, Data&& data) {
  for (const auto& e : items) addListItem(list, text(e), static_cast<LPARAM>(data(e)));
}

// The text of a list box's item (LB_ERR or a bad index: "").
std::string listItemText(HWND list, LRESULT index);
// The data of the selected item of a list box, or `none` without a selection.
LPARAM selectedListData(HWND list, LPARAM none = -1);

}  // namespace tolmeris::win
