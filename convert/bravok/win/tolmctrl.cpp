// The conversion control `tolmctrl`: one string property `Text` and the method
// `Converti`, behind a hand-written IDispatch; saved in streams and property
// bags; a property change of `Text` is reported to the container's
// IPropertyNotifySink sinks. The control draws nothing and has no events.
#include <windows.h>
// These need windows.h before them.
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tolmctrl.h"
#include "tolmeris/win/com_support.h"
#include "word_processor.h"

namespace {

using tolmeris::win::Bstr;
using tolmeris::win::ComRef;

// Registration and unregistration both read this one entry, so the CLSID and the names put in the
// registry are the same ones looked for when it is taken out.
const tolmeris::win::InprocServerEntry kEntry{&kTolmctrlClsid, "tolmctrl", "TOLMCTRL.tolmctrl", true};

// The value of a new control and of a property bag without "Text".
constexpr wchar_t kDefaultText[] = L"0";

// Converts into a VARIANT of its own, so the caller's argument keeps its type and its owner. A
// number is accepted too: a VT_I4 of 12 becomes "12". A null BSTR counts as an empty string, and
// SysStringLen keeps characters after an embedded null. Only a failed conversion gives nullopt.
std::optional<std::wstring> stringArgument(VARIANT* argument) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(VariantChangeType(&value, argument, 0, VT_BSTR))) return std::nullopt;
  std::wstring text(V_BSTR(&value) ? V_BSTR(&value) : L"", V_BSTR(&value) ? SysStringLen(V_BSTR(&value)) : 0);
  VariantClear(&value);
  return text;
}

class Tolmctrl;

// The control's one connection point, for IPropertyNotifySink. It lives and
// dies with the control, whose count it shares.
class PropertyNotifyPoint final : public IConnectionPoint {
 public:
  // Runs while the control itself is still being constructed, so it may only bind the reference
  // and must not call the control.
  explicit PropertyNotifyPoint(Tolmctrl& control) : control_(control) {}
  // Releases the sinks that never called Unadvise; each entry owns one reference.
  ~PropertyNotifyPoint() {
    for (auto& sink : sinks_) sink.second->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = IID_IPropertyNotifySink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
  // The reference that QueryInterface returns goes into sinks_ and is given back by Unadvise or
  // the destructor. Cookies count up from 1, so 0 is free to mean "not connected" on the caller's
  // side.
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    IPropertyNotifySink* notify = nullptr;
    if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, reinterpret_cast<void**>(&notify)))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = ++lastCookie_;
    sinks_.emplace_back(*cookie, notify);
    return S_OK;
  }
  // Looks the sink up by cookie, not by position, so the other cookies stay valid after a removal.
  // The entry is erased before Release, because Release can run foreign code that comes back into
  // this list.
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first == cookie) {
        IPropertyNotifySink* sink = it->second;
        sinks_.erase(it);
        sink->Release();
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  // The extra reference keeps each sink alive until its turn, even if an earlier sink unadvises
  // it; such a sink is still told this once. A sink added during the round is not told of this
  // change.
  void changed(DISPID id) {
    // A sink may unadvise while it is told: tell a copy.
    std::vector<IPropertyNotifySink*> told;
    for (auto& sink : sinks_) {
      sink.second->AddRef();
      told.push_back(sink.second);
    }
    for (IPropertyNotifySink* sink : told) {
      sink->OnChanged(id);
      sink->Release();
    }
  }

 private:
  // Not counted: the control contains this object, and a counted reference back to it would keep
  // both alive for good.
  Tolmctrl& control_;
  std::vector<std::pair<DWORD, IPropertyNotifySink*>> sinks_;
  DWORD lastCookie_ = 0;
};

// One count, refs_, serves all the interfaces and the connection point. The text changes in two
// ways: putText marks it dirty and tells the sinks, while loading and InitNew set it silently and
// leave it clean.
class Tolmctrl final : public IDispatch,
                       public IPersistStreamInit,
                       public IPersistPropertyBag,
                       public IOleObject,
                       public IConnectionPointContainer,
                       tolmeris::win::ComModuleUser {
 public:
  Tolmctrl() : point_(*this) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown must give the same pointer at each request, as COM compares objects by it, so it
    // goes through IDispatch. The casts also settle which base is meant: several of them derive
    // from IUnknown, and two from IPersist.
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
    } else if (iid == IID_IPersist || iid == IID_IPersistStreamInit) {
      *out = static_cast<IPersistStreamInit*>(this);
    } else if (iid == IID_IPersistPropertyBag) {
      *out = static_cast<IPersistPropertyBag*>(this);
    } else if (iid == IID_IOleObject) {
      *out = static_cast<IOleObject*>(this);
    } else if (iid == IID_IConnectionPointContainer) {
      *out = static_cast<IConnectionPointContainer*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The new count is held in a local, since refs_ no longer exists after the delete. The atomic
  // decrement lets just one caller see 0.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // Zero says that there is no type information, in line with GetTypeInfo; callers find the
    // members through GetIDsOfNames.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  // Only names[0] can be a member; the names after it would be those of arguments, and none are
  // known here. Asking for "converti" and "path" thus fills in kTolmctrlConverti and
  // DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME. Case does not matter.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      if (i == 0 && names[i] && _wcsicmp(names[i], L"Text") == 0) ids[i] = kTolmctrlText;
      if (i == 0 && names[i] && _wcsicmp(names[i], L"Converti") == 0) ids[i] = kTolmctrlConverti;
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* info, UINT* badArgument) override {
    const UINT count = params ? params->cArgs : 0;
    // The flags are tested as bits because a caller may send DISPATCH_METHOD and
    // DISPATCH_PROPERTYGET together when its syntax does not tell them apart.
    if (id == kTolmctrlText && (flags & DISPATCH_PROPERTYGET)) {
      if (!result) return E_POINTER;
      // Initialised, not cleared: the caller may pass memory that was never set, which
      // VariantClear would try to free.
      VariantInit(result);
      BSTR text = tolmeris::win::bstrFromWide(text_);
      if (!text) return E_OUTOFMEMORY;
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = text;
      return S_OK;
    }
    if (id == kTolmctrlText && (flags & DISPATCH_PROPERTYPUT)) {
      // A property put carries its new value as a single named argument, DISPID_PROPERTYPUT. The
      // count is tested first, so null params (count 0) return here before being dereferenced.
      if (count != 1 || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
        return DISP_E_BADPARAMCOUNT;
      }
      std::optional<std::wstring> text = stringArgument(&params->rgvarg[0]);
      if (!text) {
        if (badArgument) *badArgument = 0;
        return DISP_E_TYPEMISMATCH;
      }
      putText(std::move(*text));
      return S_OK;
    }
    if (id == kTolmctrlConverti && (flags & DISPATCH_METHOD)) {
      // The method has no return value; the caller gets VT_EMPTY, and the text is read from the
      // property afterwards.
      if (result) VariantInit(result);
      if (count != 1) return DISP_E_BADPARAMCOUNT;
      VARIANT* argument = &params->rgvarg[0];
      // Script callers can pass a variable as a reference to another VARIANT; one such level is
      // taken off before the conversion.
      if (V_VT(argument) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(argument)) argument = V_VARIANTREF(argument);
      std::optional<std::wstring> path = stringArgument(argument);
      if (!path) {
        if (badArgument) *badArgument = 0;
        return DISP_E_TYPEMISMATCH;
      }
      // The path goes out in the ANSI code page, and text handed to the callback comes back in it.
      // Going through putText makes it the new `Text`, dirty and reported to the sinks. The
      // conversion's HRESULT is returned unchanged.
      return bravok::convertThroughWordProcessor(
          tolmeris::win::ansiFromWide(path->data(), path->size()),
          [this](const std::string& text) { putText(tolmeris::win::wideFromAnsi(text)); }, info);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // IPersist, IPersistStreamInit
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = kTolmctrlClsid;
    return S_OK;
  }
  // Both answers are success codes, so a caller has to compare with S_OK; SUCCEEDED cannot tell
  // them apart.
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  // The stream holds a DWORD count of wchar_t units, not bytes, and then the units without a
  // terminator. Save writes the same layout, and the two must change together.
  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    ULONG got = 0;
    DWORD length = 0;
    if (FAILED(stream->Read(&length, sizeof length, &got)) || got != sizeof length) return E_FAIL;
    // Keeps the byte count below within a ULONG: 0x3FFFFFFF units are 0x7FFFFFFE bytes, whereas
    // 0x80000000 units would wrap round to 0.
    if (length > 0x3FFFFFFF) return E_FAIL;
    std::wstring text(length, L'\0');
    const ULONG bytes = length * sizeof(wchar_t);
    // A stream that ends early may still report success, hence the check of the bytes received. An
    // empty text has no second part to read.
    if (length && (FAILED(stream->Read(text.data(), bytes, &got)) || got != bytes)) return E_FAIL;
    // Replaced only once everything has been read, so a failed load leaves the old text in place.
    text_ = std::move(text);
    dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override {
    if (!stream) return E_POINTER;
    const DWORD length = static_cast<DWORD>(text_.size());
    ULONG written = 0;
    if (FAILED(stream->Write(&length, sizeof length, &written)) || written != sizeof length) return STG_E_CANTSAVE;
    const ULONG bytes = length * sizeof(wchar_t);
    if (length && (FAILED(stream->Write(text_.data(), bytes, &written)) || written != bytes)) return STG_E_CANTSAVE;
    // A container passes FALSE when it saves a copy elsewhere; the control then still counts as
    // changed.
    if (clearDirty) dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    // The exact size of what Save writes: the default "0" takes 4 + 2 = 6 bytes.
    size->QuadPart = sizeof(DWORD) + text_.size() * sizeof(wchar_t);
    return S_OK;
  }
  // Of both persistence interfaces: a new control.
  HRESULT STDMETHODCALLTYPE InitNew() override {
    text_ = kDefaultText;
    dirty_ = false;
    return S_OK;
  }

  // IPersistPropertyBag
  HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override {
    if (!bag) return E_POINTER;
    VARIANT value;
    VariantInit(&value);
    // The type set before the call tells the bag which type is wanted.
    V_VT(&value) = VT_BSTR;
    std::wstring text = kDefaultText;
    // A missing or unconvertible value is no error: the default stays, and the load succeeds.
    if (SUCCEEDED(bag->Read(L"Text", &value, log))) {
      if (std::optional<std::wstring> read = stringArgument(&value)) text = std::move(*read);
    }
    VariantClear(&value);
    text_ = std::move(text);
    dirty_ = false;
    return S_OK;
  }
  // `Text` is written even when it equals the default, so the flag for saving all properties makes
  // no difference.
  HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL) override {
    if (!bag) return E_POINTER;
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BSTR;
    // The VARIANT owns this string from here on, and VariantClear frees it whether or not the
    // write succeeded.
    V_BSTR(&value) = tolmeris::win::bstrFromWide(text_);
    if (!V_BSTR(&value)) return E_OUTOFMEMORY;
    const HRESULT result = bag->Write(L"Text", &value);
    VariantClear(&value);
    if (SUCCEEDED(result) && clearDirty) dirty_ = false;
    return result;
  }

  // IOleObject: the control has no window and no verbs of its own; it keeps
  // its site and the extent that the container gives it.
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
    // Taken before the reset, so that setting the same site again cannot drop its last reference
    // in between. A null site lets go of the old one.
    if (site) site->AddRef();
    site_.reset(site);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_.get();
    if (*site) (*site)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject** data) override {
    if (data) *data = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override {
    if (verbs) *verbs = nullptr;
    return OLEOBJ_E_NOVERBS;
  }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  // OLE_S_USEREG sends the container to the registry for the type's name.
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR* type) override {
    if (type) *type = nullptr;
    return OLE_S_USEREG;
  }
  // The extent is only stored for GetExtent; nothing is laid out by it. Aspects other than the
  // content are refused in both.
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    extent_ = *size;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = extent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* connection) override {
    if (connection) *connection = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override {
    if (advise) *advise = nullptr;
    return E_NOTIMPL;
  }
  // Asks the container to hide the control at run time and to set the client site before it loads
  // or initialises the control.
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  // The point is a member, not an object of its own: its AddRef counts on the control, so a client
  // that holds just the point keeps the whole control alive.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != IID_IPropertyNotifySink) return CONNECT_E_NOCONNECTION;
    *point = &point_;
    point_.AddRef();
    return S_OK;
  }

 private:
  // Private, so that the control can be neither deleted from outside nor put on the stack; Release
  // is the way it ends.
  ~Tolmctrl() = default;
  friend class PropertyNotifyPoint;

  // The text and the dirty flag are set before the sinks are told, so a sink that reads `Text`
  // from OnChanged gets the new value. Setting an equal text is reported as well.
  void putText(std::wstring text) {
    text_ = std::move(text);
    dirty_ = true;
    point_.changed(kTolmctrlText);
  }

  // Starts at 1: the creator owns the first reference and must release it.
  std::atomic<ULONG> refs_{1};
  std::wstring text_ = kDefaultText;
  bool dirty_ = false;
  SIZEL extent_{0, 0};
  ComRef<IOleClientSite> site_;
  PropertyNotifyPoint point_;
};

// Answers for the point alone, which has an identity apart from the control's; the way back to the
// control is GetConnectionPointContainer.
HRESULT STDMETHODCALLTYPE PropertyNotifyPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
// Defined after Tolmctrl because these calls need the complete class.
ULONG STDMETHODCALLTYPE PropertyNotifyPoint::AddRef() { return control_.AddRef(); }
ULONG STDMETHODCALLTYPE PropertyNotifyPoint::Release() { return control_.Release(); }
HRESULT STDMETHODCALLTYPE PropertyNotifyPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = &control_;
  control_.AddRef();
  return S_OK;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return tolmeris::win::classObjectFor<Tolmctrl>(kTolmctrlClsid, clsid, iid, out);
}

// S_FALSE keeps the DLL loaded while the module still has users, whose code would otherwise be
// unmapped under them.
STDAPI DllCanUnloadNow() { return tolmeris::win::comModuleUsers == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return tolmeris::win::registerInprocServer(tolmeris::win::thisModule(), kEntry); }

STDAPI DllUnregisterServer() { return tolmeris::win::unregisterInprocServer(kEntry); }
