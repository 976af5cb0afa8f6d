/*
 * Drives the word processor through late-bound IDispatch calls and takes the document's text by
 * way of the clipboard. The steps run in a fixed order because each works on what the one before
 * left: the open document, then the selection, then the copied text. A failed step ends the run
 * with its result, and the text reaches the callback before the document is closed.
 */
#include "word_processor.h"

#include <optional>

#include "tolmeris/win/clipboard_text.h"
#include "tolmeris/win/com_support.h"

namespace bravok {
namespace {

using tolmeris::win::Bstr;
using tolmeris::win::ComRef;

// Gives a failure found on this side the form of an automation exception, so the caller handles
// both kinds alike. The new strings pass to the caller with the structure; with a null `info` just
// the code is returned.
HRESULT raise(EXCEPINFO* info, const char* description) {
  if (info) {
    *info = EXCEPINFO{};
    info->scode = E_FAIL;
    info->bstrSource = tolmeris::win::bstrFromAnsi("tolmctrl");
    info->bstrDescription = tolmeris::win::bstrFromAnsi(description);
  }
  return DISP_E_EXCEPTION;
}

// One late-bound method call; `arguments` in the order the method names them.
HRESULT call(IDispatch* object, const wchar_t* name, VARIANT* arguments, UINT count, EXCEPINFO* info) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT result = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(result)) return result;
  // IDispatch takes the arguments last to first.
  VARIANT reversed[2];
  // With two arguments, reversed[0] takes arguments[1] and reversed[1] takes arguments[0]. The
  // array has room for two, so `count` must not be larger. The copies are shallow and stay the
  // caller's to release.
  for (UINT i = 0; i < count; ++i) reversed[i] = arguments[count - 1 - i];
  DISPPARAMS params{count ? reversed : nullptr, nullptr, count, 0};
  VARIANT answer;
  VariantInit(&answer);
  UINT badArgument = 0;
  result = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &answer, info, &badArgument);
  VariantClear(&answer);
  return result;
}

}  // namespace

HRESULT convertThroughWordProcessor(const std::string& path, const std::function<void(const std::string&)>& setText,
                                    EXCEPINFO* info) {
  CLSID clsid{};
  HRESULT result = CLSIDFromProgID(L"Word.Basic", &clsid);
  if (FAILED(result)) return result;
  ComRef<IDispatch> word;
  result = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, word.putVoid());
  if (FAILED(result)) return result;

  Bstr pathText(tolmeris::win::bstrFromAnsi(path));
  // A null BSTR also stands for an empty string, so null means a failed allocation only when the
  // path has characters.
  if (!pathText.get() && !path.empty()) return E_OUTOFMEMORY;
  BSTR pathValue = pathText.get();
  VARIANT byReference;
  VariantInit(&byReference);
  V_VT(&byReference) = VT_BSTR | VT_BYREF;
  // The variant points at `pathValue`, which must outlive the call; `pathText` still owns the
  // string.
  V_BSTRREF(&byReference) = &pathValue;
  if (FAILED(result = call(word.get(), L"FileOpen", &byReference, 1, info))) return result;
  if (FAILED(result = call(word.get(), L"EditSelectAll", nullptr, 0, info))) return result;
  if (FAILED(result = call(word.get(), L"EditCopy", nullptr, 0, info))) return result;

  const std::optional<std::string> copied = tolmeris::win::clipboardText();
  if (!copied) {
    // The closing call gets no exception structure, so `raise` alone fills the caller's.
    call(word.get(), L"FileClose", nullptr, 0, nullptr);
    return raise(info, "The document's text could not be read from the clipboard.");
  }
  setText(*copied);
  // FileClose asks whether the text still stands on the clipboard; the
  // document itself was not changed.
  const std::optional<std::string> again = tolmeris::win::clipboardText();
  VARIANT same;
  VariantInit(&same);
  V_VT(&same) = VT_BOOL;
  // A second read that fails counts as changed text.
  V_BOOL(&same) = again && *again == *copied ? VARIANT_TRUE : VARIANT_FALSE;
  return call(word.get(), L"FileClose", &same, 1, info);
}

}  // namespace bravok
