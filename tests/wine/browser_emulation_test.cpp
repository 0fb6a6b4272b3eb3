// The browser-emulation value in the registry of the test prefix: the value of each mode under
// the executable's name or the name given.
#include <windows.h>

#include <gtest/gtest.h>

#include "import/window/browser_emulation_win.h"

namespace brenvik {
namespace {

constexpr wchar_t kKey[] = L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The value and its type; 0 and REG_NONE when there is none.
std::pair<DWORD, DWORD> Stored(const wchar_t* name) {
    DWORD value = 0, type = REG_NONE, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS) return {0, REG_NONE};
    return {value, type};
}

TEST(BrowserEmulation, WritesTheModesValueUnderTheExecutablesName) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"browser_emulation_test.exe");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"other.exe");
    SetBrowserEmulation(4, u"");
    EXPECT_EQ(Stored(L"browser_emulation_test.exe"), (std::pair<DWORD, DWORD>{11001, REG_DWORD}));
    SetBrowserEmulation(0, u"other.exe");
    EXPECT_EQ(Stored(L"other.exe"), (std::pair<DWORD, DWORD>{7000, REG_DWORD}));
    SetBrowserEmulation(2, u"other.exe");
    EXPECT_EQ(Stored(L"other.exe"), (std::pair<DWORD, DWORD>{9999, REG_DWORD}));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"browser_emulation_test.exe");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"other.exe");
    EXPECT_TRUE(IsNT6OrLater());  // the prefix reports Windows 7 or later
}

}  // namespace
}  // namespace brenvik
