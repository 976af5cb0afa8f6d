// Small pieces for the suite's COM objects and their clients: an owning
// interface reference, strings between BSTR and the ANSI code page, a class
// factory and the registration of an in-process server.
#pragma once

#include <windows.h>
// These need windows.h before them.
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <new>
#include <string>
#include <utility>

namespace tolmeris::win {

// An interface pointer that releases what it holds.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ~ComRef() { reset(); }

  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For calls that hand out a new reference.
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  template <typename U>
  HRESULT query(ComRef<U>* out) const {
    return p_ ? p_->QueryInterface(__uuidof(U), out->putVoid()) : E_POINTER;
  }

 private:
  T* p_ = nullptr;
};

// An owned BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(BSTR owned) : s_(owned) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(s_); }
  BSTR get() const { return s_; }
  BSTR* put() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  BSTR release() { return std::exchange(s_, nullptr); }

 private:
  BSTR s_ = nullptr;
};

// The ANSI code page's text of a BSTR, and back (a null BSTR is empty).
std::string ansiFromWide(const wchar_t* text, size_t length);
std::string ansiFromBstr(BSTR text);
std::wstring wideFromAnsi(const std::string& text);
// A new BSTR, 0 only when memory runs out.
BSTR bstrFromAnsi(const std::string& text);
BSTR bstrFromWide(const std::wstring& text);

// The objects and locks that keep a server module loaded.
inline std::atomic<long> comModuleUsers{0};

// Base of a server's objects: counts itself among the module's users.
class ComModuleUser {
 protected:
  ComModuleUser() { ++comModuleUsers; }
  ~ComModuleUser() { --comModuleUsers; }
};

// Makes objects of class T (default-constructible, with a reference count of
// one at birth and QueryInterface/Release as usual).
template <typename T>
class ClassFactory final : public IClassFactory, ComModuleUser {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT result = object->QueryInterface(iid, out);
    object->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++comModuleUsers;
    } else {
      --comModuleUsers;
    }
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// DllGetClassObject for a module that serves the one class T under `clsid`.
template <typename T>
HRESULT classObjectFor(const CLSID& clsid, REFCLSID asked, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (asked != clsid) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory<T>();
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT result = factory->QueryInterface(iid, out);
  factory->Release();
  return result;
}

// What an in-process server writes under HKEY_CLASSES_ROOT (the registry view
// of the module's own width).
struct InprocServerEntry {
  const CLSID* clsid;
  const char* name;    // the class's description
  const char* progId;  // or nullptr
  bool control;        // adds the "Control" key of ActiveX controls
};

HRESULT registerInprocServer(HMODULE module, const InprocServerEntry& entry);
HRESULT unregisterInprocServer(const InprocServerEntry& entry);

// The module that holds this code (a DLL's own handle).
HMODULE thisModule();

}  // namespace tolmeris::win
