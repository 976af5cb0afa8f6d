// "Word.Basic": the four calls the conversion control makes (FileOpen,
// EditSelectAll, EditCopy, FileClose), late bound through IDispatch, and the
// hidden main window "OpusApp" that the record display looks for while a
// document is open.
#include <windows.h>
// These need windows.h before them.
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <optional>
#include <string>

#include "document_text.h"
#include "tolmeris/win/clipboard_text.h"
#include "tolmeris/win/com_support.h"

namespace {

using tolmeris::win::Bstr;

// {6C3E2A51-8F0B-4D2E-9A41-3B5C7E9D1F02}
const CLSID kWordBasicClsid = {0x6c3e2a51, 0x8f0b, 0x4d2e, {0x9a, 0x41, 0x3b, 0x5c, 0x7e, 0x9d, 0x1f, 0x02}};
const tolmeris::win::InprocServerEntry kEntry{&kWordBasicClsid, "Word.Basic", "Word.Basic", false};

// Numbering starts at 1 because 0 is DISPID_VALUE, the default member. GetIDsOfNames hands these
// out and Invoke switches on them.
enum : DISPID { kFileOpen = 1, kEditSelectAll, kEditCopy, kFileClose };

struct Method {
  const wchar_t* name;
  DISPID id;
};
constexpr Method kMethods[] = {
    {L"FileOpen", kFileOpen}, {L"EditSelectAll", kEditSelectAll}, {L"EditCopy", kEditCopy}, {L"FileClose", kFileClose}};

constexpr char kMainWindowClass[] = "OpusApp";

// Makes the window without WS_VISIBLE, so it can be found by class name but is not seen. Returns
// null on failure, which the callers of the handle check for.
HWND makeMainWindow() {
  // The class outlives a module that is freed and loaded again.
  HINSTANCE module = tolmeris::win::thisModule();
  WNDCLASSA window{};
  if (!GetClassInfoA(module, kMainWindowClass, &window)) {
    window = WNDCLASSA{};
    window.lpfnWndProc = DefWindowProcA;
    window.hInstance = module;
    window.lpszClassName = kMainWindowClass;
    // Another thread may register the class between the lookup and this call; that outcome is as
    // good as registering it here.
    if (!RegisterClassA(&window) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  }
  return CreateWindowExA(0, kMainWindowClass, "Word", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, module,
                         nullptr);
}

// The text of an argument that may come by reference.
std::optional<std::string> stringArgument(const VARIANT& argument) {
  VARIANT value;
  VariantInit(&value);
  const VARIANT* source = &argument;
  // Late-bound callers may pass a variable as a reference to a VARIANT; one such level is followed
  // before the conversion.
  if (V_VT(&argument) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(&argument)) source = V_VARIANTREF(&argument);
  // Conversion accepts more than strings: the number 12 arrives as "12". The caller's argument is
  // left unchanged because the result goes to a separate VARIANT.
  if (FAILED(VariantChangeType(&value, const_cast<VARIANT*>(source), 0, VT_BSTR))) return std::nullopt;
  std::string text = tolmeris::win::ansiFromBstr(V_BSTR(&value));
  VariantClear(&value);
  return text;
}

// Reports a failure the way IDispatch callers expect: the details go in EXCEPINFO, whose strings
// the caller then frees, and DISP_E_EXCEPTION says to look there. With a null info only the code
// is returned.
HRESULT raise(EXCEPINFO* info, const char* description) {
  if (info) {
    *info = EXCEPINFO{};
    info->scode = E_FAIL;
    info->bstrSource = tolmeris::win::bstrFromAnsi("Word.Basic");
    info->bstrDescription = tolmeris::win::bstrFromAnsi(description);
  }
  return DISP_E_EXCEPTION;
}

// One automation object holds at most one document. FileOpen fills text_, EditSelectAll sets
// selected_, EditCopy puts the text on the clipboard and FileClose clears the state. The window
// lives as long as the object, not the document; only its title follows opening and closing.
class WordBasic final : public IDispatch, tolmeris::win::ComModuleUser {
 public:
  WordBasic() : window_(makeMainWindow()) {}
  // Windows lets only the creating thread destroy a window, so the last Release belongs on the
  // thread that made the object.
  ~WordBasic() {
    if (window_) DestroyWindow(window_);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object, refs_ included, is gone after the delete.
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }

  // Zero tells callers that there is no type information, so they must bind through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      // Names after the first are argument names, and none are supported. Asking for "fileopen"
      // and "Name" gives ids 1 and DISPID_UNKNOWN, with DISP_E_UNKNOWNNAME as the result; the
      // method's id is still filled in.
      if (i > 0) {
        result = DISP_E_UNKNOWNNAME;
        continue;
      }
      for (const Method& method : kMethods) {
        if (names[i] && _wcsicmp(names[i], method.name) == 0) ids[i] = method.id;
      }
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* info, UINT* badArgument) override {
    if (result) VariantInit(result);
    // Tests the bit rather than equality, since some callers combine DISPATCH_METHOD with
    // DISPATCH_PROPERTYGET. A pure property access is refused.
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    const UINT count = params ? params->cArgs : 0;
    switch (id) {
      case kFileOpen: {
        // Further arguments are accepted and not read: with three, the path is rgvarg[2].
        if (count < 1) return DISP_E_BADPARAMCOUNT;
        // Arguments come last to first: the path is the first one named.
        const std::optional<std::string> path = stringArgument(params->rgvarg[count - 1]);
        if (!path) {
          if (badArgument) *badArgument = count - 1;
          return DISP_E_TYPEMISMATCH;
        }
        return fileOpen(*path, info);
      }
      case kEditSelectAll:
        if (!open_) return raise(info, "No document is open.");
        selected_ = true;
        return S_OK;
      case kEditCopy:
        if (!open_) return raise(info, "No document is open.");
        // Without an EditSelectAll since the document was opened, the text put is empty.
        if (!tolmeris::win::putClipboardText(selected_ ? text_ : std::string(), window_)) {
          return raise(info, "The clipboard cannot be opened.");
        }
        return S_OK;
      // Succeeds with no document open too, so closing twice does no harm.
      case kFileClose:
        // The document was only read: nothing to save, whatever the argument asks.
        open_ = false;
        selected_ = false;
        text_.clear();
        if (window_) SetWindowTextA(window_, "Word");
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  // Reads the new document before touching any member, so after a failure the previous one stays
  // open with its selection. Success replaces it without a FileClose in between.
  HRESULT fileOpen(const std::string& path, EXCEPINFO* info) {
    // Checked here although readDocumentText checks it too: that function returns nothing in both
    // cases, and this test gives an unknown kind its own message.
    if (wordbasic::documentKind(path) == wordbasic::DocumentKind::unknown) {
      return raise(info, "The document is of a kind that cannot be opened.");
    }
    std::optional<std::string> text = wordbasic::readDocumentText(path);
    if (!text) return raise(info, "The document cannot be opened.");
    text_ = std::move(*text);
    open_ = true;
    // A selection made in the previous document must not carry over to this one.
    selected_ = false;
    if (window_) SetWindowTextA(window_, ("Word - " + path).c_str());
    return S_OK;
  }

  // Starts at 1: the creator holds the first reference and must release it.
  std::atomic<ULONG> refs_{1};
  HWND window_;
  std::string text_;
  bool open_ = false;
  bool selected_ = false;
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return tolmeris::win::classObjectFor<WordBasic>(kWordBasicClsid, clsid, iid, out);
}

// S_FALSE keeps the DLL loaded while the count of module users is above zero; unloading earlier
// would leave callers with pointers into freed code.
STDAPI DllCanUnloadNow() { return tolmeris::win::comModuleUsers == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return tolmeris::win::registerInprocServer(tolmeris::win::thisModule(), kEntry); }

STDAPI DllUnregisterServer() { return tolmeris::win::unregisterInprocServer(kEntry); }
