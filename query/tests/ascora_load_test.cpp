// ascora.dll bound by name, as the main program binds it: its exports, and
// the two window classes that its attach makes for its dialogs alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// The class `name` as `module` knows it; false when it does not.
bool classInfo(HINSTANCE module, const char* name, WNDCLASSEXA* out) {
  *out = {};
  out->cbSize = sizeof *out;
  return GetClassInfoExA(module, name, out) != 0;
}

class AscoraLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("ascora.dll");
    ASSERT_TRUE(module_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(AscoraLoad, ExportsItsEntryPoints) {
  for (const char* name : {"queryLibera", "QueryLiberaProc", "ClasseNumericaWndProc"})
    EXPECT_TRUE(GetProcAddress(module_, name)) << name;
}

TEST_F(AscoraLoad, RegistersItsClassesForItselfAlone) {
  WNDCLASSEXA key;
  ASSERT_TRUE(classInfo(module_, "KeyClass", &key));
  EXPECT_EQ(key.cbWndExtra, static_cast<int>(3 * sizeof(LONG_PTR)));  // three child handles
  EXPECT_EQ(key.style & CS_GLOBALCLASS, 0u);
  WNDCLASSEXA numeric;
  ASSERT_TRUE(classInfo(module_, "ClasseNumerica", &numeric));
  EXPECT_EQ(numeric.style & CS_GLOBALCLASS, 0u);
  // Not known to this program's module.
  WNDCLASSEXA other;
  EXPECT_FALSE(classInfo(GetModuleHandleA(nullptr), "KeyClass", &other));
}

TEST_F(AscoraLoad, TheNumericEditTakesDigitsAndControlCharactersOnly) {
  HWND edit = CreateWindowExA(0, "ClasseNumerica", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, module_, nullptr);
  ASSERT_TRUE(edit);
  for (char c : std::string("1a2 -3"))
    SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
  char text[32] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "123");
  SendMessageA(edit, WM_CHAR, VK_BACK, 0);  // a control character goes through
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "12");
  DestroyWindow(edit);
}

}  // namespace
