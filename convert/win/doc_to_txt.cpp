// DocToTxt: a document turned into text by the conversion control, hosted in
// tressin's hidden dialog 129. The dialog makes the control when it starts,
// puts the path into `Text`, calls `Converti`, takes `Text` back and ends
// before it is ever shown.
#include <windows.h>
// These need windows.h before them.
#include <ocidl.h>
#include <ole2.h>
#include <oleauto.h>

#include <cassert>
#include <cstring>
#include <string>

#include "tolmctrl.h"
#include "tolmeris/ids/convert_ids.h"
#include "tolmeris/index_files.h"
#include "tolmeris/win/com_support.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tressin.h"

namespace {

using tolmeris::win::ComRef;

// The extent that the control is given, in HIMETRIC units.
constexpr SIZEL kControlExtent{714, 688};

// The one text of the process: the path on the way in, the document's text
// on the way out.
std::string sharedText;
bool converting = false;

// The host's side of the control's site: nothing of it is asked for by a
// control that draws nothing.
class HostSite final : public IOleClientSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of the dialog's call, longer than the control.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
};

HRESULT putText(IDispatch* control, const std::string& text) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = tolmeris::win::bstrFromAnsi(text);
  if (!V_BSTR(&value)) return E_OUTOFMEMORY;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  const HRESULT result = control->Invoke(kTolmctrlText, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params,
                                         nullptr, nullptr, nullptr);
  VariantClear(&value);
  return result;
}

HRESULT converti(IDispatch* control, const std::string& path) {
  VARIANT argument;
  VariantInit(&argument);
  V_VT(&argument) = VT_BSTR;
  V_BSTR(&argument) = tolmeris::win::bstrFromAnsi(path);
  if (!V_BSTR(&argument)) return E_OUTOFMEMORY;
  DISPPARAMS params{&argument, nullptr, 1, 0};
  EXCEPINFO exception{};
  const HRESULT result = control->Invoke(kTolmctrlConverti, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                         nullptr, &exception, nullptr);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  VariantClear(&argument);
  return result;
}

HRESULT getText(IDispatch* control, std::string* text) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT result = control->Invoke(kTolmctrlText, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                   nullptr, nullptr);
  if (SUCCEEDED(result)) result = VariantChangeType(&value, &value, 0, VT_BSTR);
  if (SUCCEEDED(result)) *text = tolmeris::win::ansiFromBstr(V_BSTR(&value));
  VariantClear(&value);
  return result;
}

// The control's whole life in the dialog: made, sited, sized, driven and
// closed again. The shared text holds the result when this succeeds.
HRESULT convertInHost() {
  HostSite site;
  ComRef<IOleObject> object;
  HRESULT result =
      CoCreateInstance(kTolmctrlClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.putVoid());
  if (FAILED(result)) return result;
  ComRef<IPersistStreamInit> persist;
  ComRef<IDispatch> control;
  SIZEL extent = kControlExtent;
  if (SUCCEEDED(result = object->SetClientSite(&site)) && SUCCEEDED(result = object.query(&persist)) &&
      SUCCEEDED(result = persist->InitNew()) && SUCCEEDED(result = object->SetExtent(DVASPECT_CONTENT, &extent)) &&
      SUCCEEDED(result = object.query(&control)) && SUCCEEDED(result = putText(control.get(), sharedText)) &&
      SUCCEEDED(result = converti(control.get(), sharedText))) {
    result = getText(control.get(), &sharedText);
  }
  object->Close(OLECLOSE_NOSAVE);
  object->SetClientSite(nullptr);
  return result;
}

INT_PTR CALLBACK HostDialogProc(HWND dialog, UINT message, WPARAM, LPARAM parameter) {
  if (message != WM_INITDIALOG) return FALSE;
  return tolmeris::win::guardDialog(dialog, nullptr, [&]() -> INT_PTR {
    auto* result = reinterpret_cast<HRESULT*>(parameter);
    *result = convertInHost();
    // Ended before it is shown: the dialog never appears.
    EndDialog(dialog, IDOK);
    return TRUE;
  });
}

// OLE on the calling thread, when the caller has not set it up itself. The
// thread keeps it from then on, as the main program's thread keeps the OLE of
// ContieneOCX: set up and torn down at each call, it would cost an indexing
// run as much again as the conversion (the modules of the control and of the
// word processor loaded and freed at each document).
void oleOnThisThread() {
  thread_local bool initialised = false;
  if (initialised) return;
  const HRESULT result = OleInitialize(nullptr);
  // S_FALSE: the caller had it already, and the count is one more.
  if (result == S_FALSE) OleUninitialize();
  // RPC_E_CHANGED_MODE: the caller's own COM, used as it is.
  initialised = SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

// A document whose text could not be kept in the stores is not converted.
bool withinStoreLimit(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return true;
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return size <= tolmeris::keyindex::kMaxFileOffset;
}

HGLOBAL resultBlock(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 4);
  if (!block) return nullptr;
  if (!text.empty()) {
    void* bytes = GlobalLock(block);
    if (!bytes) {
      GlobalFree(block);
      return nullptr;
    }
    std::memcpy(bytes, text.data(), text.size());
    GlobalUnlock(block);
  }
  return block;
}

}  // namespace

extern "C" HGLOBAL WINAPI DocToTxt(LPCSTR path) {
  return tolmeris::win::guardExport(static_cast<HGLOBAL>(nullptr), nullptr, [&]() -> HGLOBAL {
    // The shared text and the clipboard are one per process.
    assert(!converting && "DocToTxt does not nest");
    if (converting || !path) return nullptr;
    struct Busy {
      Busy() { converting = true; }
      ~Busy() { converting = false; }
    } busy;
    sharedText = path;
    if (!withinStoreLimit(sharedText)) return nullptr;
    oleOnThisThread();
    HRESULT result = E_FAIL;
    const INT_PTR ended =
        DialogBoxParamA(tolmeris::win::thisModule(), MAKEINTRESOURCEA(IDD_CONVERT_HOST), nullptr, HostDialogProc,
                        reinterpret_cast<LPARAM>(&result));
    if (ended != IDOK || FAILED(result)) return nullptr;
    return resultBlock(sharedText);
  });
}
