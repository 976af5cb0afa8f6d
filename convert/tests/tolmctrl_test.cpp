// The conversion control as a container sees it: made by its class id from
// the registry, its `Text` property through IDispatch, its persistence, the
// property-change notices and `Converti` driving the word processor.
#include <gtest/gtest.h>
#include <windows.h>
// These need windows.h before them.
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "tolmctrl.h"
#include "tolmeris/win/com_support.h"

namespace {

using tolmeris::win::ComRef;

// Keeps OLE initialised on the test's thread around each test body. References held in a body's
// local variables are released when it returns, which is before TearDown closes OLE.
class OleThread : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  void TearDown() override { OleUninitialize(); }

  // A failed creation is recorded and an empty reference returned, so each test checks the control
  // before using it.
  static ComRef<IDispatch> newControl() {
    ComRef<IDispatch> control;
    EXPECT_EQ(CoCreateInstance(kTolmctrlClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control.putVoid()),
              S_OK);
    return control;
  }
};

// Reads the property with no arguments. The string is copied in the ANSI code page before
// VariantClear frees it; a value of another type records a failure and gives an empty string.
std::string getText(IDispatch* control) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(control->Invoke(kTolmctrlText, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(V_VT(&value), VT_BSTR);
  const std::string text = V_VT(&value) == VT_BSTR ? tolmeris::win::ansiFromBstr(V_BSTR(&value)) : std::string();
  VariantClear(&value);
  return text;
}

// Returns the result instead of checking it, so that the caller decides what is fatal. The variant
// owns the new string and is cleared whether or not the put succeeds.
HRESULT putText(IDispatch* control, const std::string& text) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = tolmeris::win::bstrFromAnsi(text);
  // IDispatch requires the new value of a property put to be passed as an argument named
  // DISPID_PROPERTYPUT, hence one argument and one named argument.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  const HRESULT result =
      control->Invoke(kTolmctrlText, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  VariantClear(&value);
  return result;
}

// Passes the path as a single positional argument. On an exception, the strings placed in
// `exception` are the caller's to free.
HRESULT converti(IDispatch* control, const std::string& path, EXCEPINFO* exception) {
  VARIANT argument;
  VariantInit(&argument);
  V_VT(&argument) = VT_BSTR;
  V_BSTR(&argument) = tolmeris::win::bstrFromAnsi(path);
  DISPPARAMS params{&argument, nullptr, 1, 0};
  const HRESULT result =
      control->Invoke(kTolmctrlConverti, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, exception, nullptr);
  VariantClear(&argument);
  return result;
}

// A property bag in memory.
class MemoryBag final : public IPropertyBag {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IPropertyBag) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The bag is a local variable of the test, so its scope and not a count decides its life; the
  // fixed answers never lead to a deletion. The bag must therefore outlive its use by the control.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    auto it = values.find(name);
    // This failure is how an empty bag tells the control that no value was saved under the name.
    if (it == values.end()) return E_INVALIDARG;
    // The old content is released before it is overwritten; the new string then belongs to the
    // caller.
    VariantClear(value);
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = SysAllocString(it->second.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override {
    if (V_VT(value) != VT_BSTR) return E_INVALIDARG;
    // A null BSTR is a valid empty string, but building a wstring from a null pointer is not
    // allowed, so it is stored as L"".
    values[name] = V_BSTR(value) ? V_BSTR(value) : L"";
    return S_OK;
  }
  std::map<std::wstring, std::wstring> values;
};

// Counts the property changes that the control reports.
class ChangeCounter final : public IPropertyNotifySink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IPropertyNotifySink) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // As with the bag, the sink lives in the test's scope and is not counted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Keeps the ids in order of arrival, so a test can check both how many notices came and for
  // which property.
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  // S_OK permits the change; S_FALSE would forbid it.
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) override { return S_OK; }
  std::vector<DISPID> changed;
};

// A sink connected to the control's connection point for as long as it lives.
class Connection {
 public:
  // Uses EXPECT with explicit checks because the fatal ASSERT macros return from the function,
  // which a constructor does not allow. The container is needed just to find the point; the point
  // is kept for the disconnection.
  Connection(IDispatch* control, ChangeCounter* sink) {
    ComRef<IConnectionPointContainer> container;
    EXPECT_EQ(control->QueryInterface(IID_IConnectionPointContainer, container.putVoid()), S_OK);
    if (container) {
      EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point_.put()), S_OK);
    }
    if (point_) {
      EXPECT_EQ(point_->Advise(sink, &cookie_), S_OK);
    }
  }
  // The cookie from Advise names the connection to end. The sink must still exist here, so tests
  // declare the counter before the connection, and locals are destroyed in reverse order.
  ~Connection() {
    if (point_) {
      EXPECT_EQ(point_->Unadvise(cookie_), S_OK);
    }
  }

 private:
  ComRef<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

TEST_F(OleThread, NewControlHasTextZero) {
  ComRef<IDispatch> control = newControl();
  ASSERT_TRUE(control);
  EXPECT_EQ(getText(control.get()), "0");
  // A different text is put first, so that the "0" read after InitNew shows a real reset and not
  // the value left from creation.
  ASSERT_EQ(putText(control.get(), "altro"), S_OK);
  ComRef<IPersistStreamInit> persist;
  ASSERT_EQ(control.query(&persist), S_OK);
  EXPECT_EQ(persist->InitNew(), S_OK);
  EXPECT_EQ(getText(control.get()), "0");
}

TEST_F(OleThread, NamesGiveTheDispatchIds) {
  ComRef<IDispatch> control = newControl();
  ASSERT_TRUE(control);
  // The lower-case entry checks that the lookup ignores case: "text" gives the same id as "Text".
  const std::vector<std::pair<const wchar_t*, DISPID>> names = {
      {L"Text", kTolmctrlText}, {L"Converti", kTolmctrlConverti}, {L"text", kTolmctrlText}};
  for (const auto& [name, id] : names) {
    LPOLESTR asked[] = {const_cast<LPOLESTR>(name)};
    DISPID got = 0;
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, asked, 1, 0, &got), S_OK);
    EXPECT_EQ(got, id);
  }
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Salva")};
  DISPID got = 0;
  EXPECT_EQ(control->GetIDsOfNames(IID_NULL, unknown, 1, 0, &got), DISP_E_UNKNOWNNAME);
}

TEST_F(OleThread, PropertyBagWithoutTextGivesZeroAndSavesText) {
  ComRef<IDispatch> control = newControl();
  ASSERT_TRUE(control);
  ComRef<IPersistPropertyBag> persist;
  ASSERT_EQ(control.query(&persist), S_OK);
  // With "prima" in place, the "0" after loading an empty bag shows that a missing value resets
  // the text instead of keeping the old one.
  ASSERT_EQ(putText(control.get(), "prima"), S_OK);
  MemoryBag empty;
  ASSERT_EQ(persist->Load(&empty, nullptr), S_OK);
  EXPECT_EQ(getText(control.get()), "0");

  MemoryBag saved;
  // The bag holds UTF-16 and the control's text is read in the ANSI code page, so U+00E0 is
  // expected back as the single byte E0.
  saved.values[L"Text"] = L"citt\u00e0";
  ASSERT_EQ(persist->Load(&saved, nullptr), S_OK);
  EXPECT_EQ(getText(control.get()), "citt\xE0");
  ASSERT_EQ(putText(control.get(), "dopo"), S_OK);
  MemoryBag written;
  // The first TRUE clears the changed mark, the second asks for all properties to be written,
  // including those at their defaults.
  ASSERT_EQ(persist->Save(&written, TRUE, TRUE), S_OK);
  EXPECT_EQ(written.values[L"Text"], L"dopo");
}

TEST_F(OleThread, StreamKeepsTheText) {
  ComRef<IDispatch> control = newControl();
  ASSERT_TRUE(control);
  ComRef<IPersistStreamInit> persist;
  ASSERT_EQ(control.query(&persist), S_OK);
  ASSERT_EQ(putText(control.get(), "testo salvato \xE8"), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  ComRef<IStream> stream;
  // TRUE lets the stream free its memory when the last reference goes.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
  // TRUE asks the control to clear its changed mark after saving, which is why IsDirty turns from
  // S_OK before the call to S_FALSE after it.
  ASSERT_EQ(persist->Save(stream.get(), TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);

  ComRef<IDispatch> other = newControl();
  ASSERT_TRUE(other);
  ComRef<IPersistStreamInit> otherPersist;
  ASSERT_EQ(other.query(&otherPersist), S_OK);
  LARGE_INTEGER start{};
  // Saving leaves the position after the written data, so the second control would read nothing
  // without going back to the start.
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(otherPersist->Load(stream.get()), S_OK);
  EXPECT_EQ(getText(other.get()), "testo salvato \xE8");

  // A stream cut short loads nothing.
  ComRef<IStream> shortStream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, shortStream.put()), S_OK);
  // The stream holds just these four bytes, the number 1000, with no data behind them.
  const DWORD claimed = 1000;
  ASSERT_EQ(shortStream->Write(&claimed, sizeof claimed, nullptr), S_OK);
  ASSERT_EQ(shortStream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_NE(otherPersist->Load(shortStream.get()), S_OK);
  // The text from the earlier load must survive the failed one, so a bad stream may not leave the
  // control empty or half filled.
  EXPECT_EQ(getText(other.get()), "testo salvato \xE8");
}

TEST_F(OleThread, EachPutReportsOneChange) {
  ComRef<IDispatch> control = newControl();
  ASSERT_TRUE(control);
  ChangeCounter counter;
  {
    Connection connection(control.get(), &counter);
    ASSERT_EQ(putText(control.get(), "uno"), S_OK);
    EXPECT_EQ(getText(control.get()), "uno");
    // The value is the same as before, yet a second notice is expected: the control reports puts,
    // not differences. Reading in between adds none.
    ASSERT_EQ(putText(control.get(), "uno"), S_OK);
    EXPECT_EQ(counter.changed, (std::vector<DISPID>{kTolmctrlText, kTolmctrlText}));
  }
  // The connection ended with the block above, so this third put must leave the count at 2.
  ASSERT_EQ(putText(control.get(), "tre"), S_OK);
  EXPECT_EQ(counter.changed.size(), 2u) << "told after it left";
}

TEST_F(OleThread, ConvertiPutsTheDocumentsTextOnce) {
  tolmeris::test::TempDir dir;
  const std::string path = dir.path() + "\\atto.txt";
  tolmeris::test::writeFile(path, "testo dell'atto");
  ComRef<IDispatch> control = newControl();
  ASSERT_TRUE(control);
  ChangeCounter counter;
  Connection connection(control.get(), &counter);
  // Zeroed so that the strings can be tested and freed even if the call fills none of them.
  EXCEPINFO exception{};
  ASSERT_EQ(converti(control.get(), path, &exception), S_OK);
  EXPECT_EQ(getText(control.get()), "testo dell'atto");
  // Exactly one notice for `Text` is expected from the whole conversion, so taking in the path
  // must not be reported as a change of its own.
  EXPECT_EQ(counter.changed, std::vector<DISPID>{kTolmctrlText});

  // A document that cannot be opened: the word processor's error, Text unchanged.
  exception = EXCEPINFO{};
  EXPECT_EQ(converti(control.get(), dir.path() + "\\assente.rtf", &exception), DISP_E_EXCEPTION);
  // The description must arrive through both calls: from the word processor to the control, and
  // from the control to this test.
  EXPECT_NE(exception.bstrDescription, nullptr);
  // The caller owns the exception's strings. SysFreeString accepts null, so fields that were not
  // filled need no check.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  EXPECT_EQ(getText(control.get()), "testo dell'atto");
  // Still the one notice from the successful conversion; the failed one adds none.
  EXPECT_EQ(counter.changed.size(), 1u);
}

TEST_F(OleThread, OleObjectKeepsItsSiteAndExtent) {
  ComRef<IDispatch> control = newControl();
  ASSERT_TRUE(control);
  ComRef<IOleObject> object;
  ASSERT_EQ(control.query(&object), S_OK);
  // Extents are in hundredths of a millimetre, so this is 7.14 by 6.88 mm. The unequal sides would
  // reveal a swap of width and height.
  SIZEL extent{714, 688};
  ASSERT_EQ(object->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
  SIZEL got{};
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &got), S_OK);
  EXPECT_EQ(got.cx, 714);
  EXPECT_EQ(got.cy, 688);
  CLSID clsid{};
  ASSERT_EQ(object->GetUserClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kTolmctrlClsid));
  // The object is closed without saving while its reference is still held; the reference is
  // released when the test ends.
  EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
}

TEST_F(OleThread, WordBasicHasItsHiddenMainWindowWhileItLives) {
  CLSID word{};
  ASSERT_EQ(CLSIDFromProgID(L"Word.Basic", &word), S_OK);
  // No such window may exist beforehand, or the searches below could find one that does not belong
  // to the object made here.
  EXPECT_EQ(FindWindowA("OpusApp", nullptr), nullptr);
  {
    ComRef<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(word, nullptr, CLSCTX_SERVER, IID_IDispatch, object.putVoid()), S_OK);
    // FindWindow also finds hidden windows, so the window's existence and its visibility are
    // checked separately.
    HWND window = FindWindowA("OpusApp", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
  }
  // The reference was released at the end of the block, and the window must be gone by the time
  // that release returns.
  EXPECT_EQ(FindWindowA("OpusApp", nullptr), nullptr);
}

TEST(Registration, BravokAndWordBasicAreRegisteredInThisWidthsView) {
  HKEY key = nullptr;
  // The key is opened without a flag for the 32-bit or 64-bit view, so the process reads the view
  // of its own width, the one COM uses to load an in-process server into it.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{1A052FA0-5C0E-11D1-BB3E-00805A15478A}\\InprocServer32", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS)
      << "bravok.dll is not registered in this prefix";
  char path[MAX_PATH] = {};
  DWORD size = sizeof path;
  // A null value name reads the key's default value, which is where InprocServer32 keeps the path
  // of the DLL.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  // Looks for the file name anywhere in the value, since the directory before it depends on the
  // installation.
  EXPECT_NE(std::string(path).find("bravok.dll"), std::string::npos) << path;
  CLSID word{};
  EXPECT_EQ(CLSIDFromProgID(L"Word.Basic", &word), S_OK);
}

}  // namespace
