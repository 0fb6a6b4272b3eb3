// The DLL as the host sees it: loaded by path, every export resolved by name and ordinal.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace {

// BRENVIK_BUILD is a Unix path; under Wine it is reached through drive Z:. Without it the DLL
// is looked for beside the test folder (build/win32/tests/..).
std::wstring DllPath() {
    if (const char* build = std::getenv("BRENVIK_BUILD"); build && *build) {
        std::wstring path = L"Z:";
        for (const char* p = build; *p; ++p) path += (*p == '/') ? L'\\' : static_cast<wchar_t>(*p);
        return path + L"\\brenvik.dll";
    }
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    path.resize(path.find_last_of(L'\\'));
    return path + L"\\..\\brenvik.dll";
}

HMODULE Dll() {
    static HMODULE module = LoadLibraryW(DllPath().c_str());
    return module;
}

template <typename F>
F Export(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Dll(), name)));
}

using ByteFn = uint8_t(__stdcall*)();
using GetterFn = void(__stdcall*)(char*, uint32_t);
using CommentFn = int32_t(__stdcall*)(char*, uint32_t);
using BitmapFn = uint8_t(__stdcall*)(HBITMAP*);

class Exports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Dll(), nullptr) << "cannot load the DLL, error " << GetLastError(); }
};

struct DefExport {
    const char* name;
    WORD ordinal;
};
// src/plugin/brenvik.def, the list the DLL is linked with (tests/wine/CMakeLists.txt reads it).
constexpr DefExport kDefExports[] = {
#include "def_exports.inc"
};

TEST_F(Exports, EveryListedNameHasItsOrdinalAndNothingElseIsExported) {
    // The host's fixed numbering: 24 functions, 1 to 24, these among them where it expects them.
    ASSERT_EQ(std::size(kDefExports), 24u);
    const DefExport fixed[] = {{"GetExInterface", 1}, {"CallImportDialog", 6}, {"CallConfigurationEx", 7},
                               {"GetDir", 16}, {"Initialize", 24}};
    for (const DefExport& f : fixed) {
        const auto listed = std::find_if(std::begin(kDefExports), std::end(kDefExports),
                                         [&](const DefExport& e) { return std::strcmp(e.name, f.name) == 0; });
        ASSERT_NE(listed, std::end(kDefExports)) << f.name;
        EXPECT_EQ(listed->ordinal, f.ordinal) << f.name;
    }
    std::vector<WORD> ordinals;
    for (const DefExport& e : kDefExports) ordinals.push_back(e.ordinal);
    std::sort(ordinals.begin(), ordinals.end());
    for (size_t i = 0; i < ordinals.size(); ++i) EXPECT_EQ(ordinals[i], i + 1);
    for (const DefExport& e : kDefExports) {
        const FARPROC byName = GetProcAddress(Dll(), e.name);
        const FARPROC byOrdinal = GetProcAddress(Dll(), MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name << " @" << e.ordinal;
    }
    EXPECT_EQ(GetProcAddress(Dll(), MAKEINTRESOURCEA(25)), nullptr);
}

TEST_F(Exports, IdentityAnswers) {
    const struct {
        const char* name;
        uint8_t expected;
    } bytes[] = {{"GetExInterface", 6},    {"GetZipImpProperty", 1},  {"GetDevImpProperty", 1},
                 {"GetDelProperty", 0},    {"UseOwnImportDialog", 1}, {"UseOwnSetupDialog", 1},
                 {"GetPluginDevType", 5},  {"GetPluginType", 1}};
    for (const auto& b : bytes) {
        const auto fn = Export<ByteFn>(b.name);
        ASSERT_NE(fn, nullptr) << b.name;
        EXPECT_EQ(fn(), b.expected) << b.name;
    }
    EXPECT_EQ(Export<int32_t(__stdcall*)()>("GetVersion")(), 783);
    EXPECT_EQ(Export<int32_t(__stdcall*)(uint32_t, uint32_t, uint32_t)>("GetPluginExeParam")(7, 8, 9), 0);
}

// Calls the getter on a buffer full of a sentinel and returns what it holds afterwards.
std::string AfterCall(const char* name, uint32_t maxLen, bool nullBuffer = false) {
    std::string buffer(64, '\x7F');
    const auto getter = Export<GetterFn>(name);
    getter(nullBuffer ? nullptr : buffer.data(), maxLen);
    return buffer;
}

std::string Expected(const std::string& text, size_t limit) {
    std::string buffer(64, '\x7F');
    const size_t n = std::min(text.size(), limit);
    std::memcpy(buffer.data(), text.data(), n);
    if (limit > 0) buffer[n] = '\0';
    return buffer;
}

TEST_F(Exports, StringGettersHonourLow16BitsOfMaxLen) {
    const struct {
        const char* name;
        std::string text;
    } getters[] = {{"GetDeviceName", "PolarFlow Import"},
                   {"GetPluginName", "Brenvik"},
                   {"GetAuthor", "Brenvik developers"},
                   {"GetComment", ""}};
    const struct {
        uint32_t maxLen;
        size_t limit;
    } lengths[] = {{100, 100}, {5, 5}, {5 + 0x10000, 5}, {0x10000, 0}, {0, 0}};
    for (const auto& g : getters) {
        for (const auto& l : lengths) {
            EXPECT_EQ(AfterCall(g.name, l.maxLen), Expected(g.text, l.limit)) << g.name << " MaxLen " << l.maxLen;
        }
        EXPECT_EQ(AfterCall(g.name, 100, true), std::string(64, '\x7F')) << g.name;  // and no crash
    }
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(Export<CommentFn>("GetComment")(buffer, 7), 0);
    EXPECT_EQ(Export<CommentFn>("GetComment")(nullptr, 7), 0);
}

TEST_F(Exports, GetDirAnswersWhatInitializeStored) {
    using InitFn = uint8_t(__stdcall*)(uint32_t, const char*, uint32_t);
    EXPECT_EQ(AfterCall("GetDir", 100), Expected("", 100));  // nothing stored yet
    const std::string dir = "C:\\Programme\\Varnholt\\Plug\xE4ns";  // an ANSI (1252) letter survives
    EXPECT_EQ(Export<InitFn>("Initialize")(1, dir.c_str(), 2), 1);
    EXPECT_EQ(AfterCall("GetDir", 100), Expected(dir, 100));
    EXPECT_EQ(AfterCall("GetDir", 3), Expected(dir, 3));
    EXPECT_EQ(Export<InitFn>("Initialize")(0, nullptr, 0), 1);
    EXPECT_EQ(AfterCall("GetDir", 100), Expected("", 100));
}

// Counts the message boxes of this thread, keeps the first one's text, answers each with OK.
struct BoxAnswerer {
    static inline std::wstring text;
    static inline int boxes = 0;
    static inline HWND last = nullptr;

    static BOOL CALLBACK Find(HWND w, LPARAM) {
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 31);
        if (!IsWindowVisible(w) || std::wcscmp(cls, L"#32770") != 0) return TRUE;
        if (w != last && boxes++ == 0) {
            wchar_t buffer[512] = {};
            GetDlgItemTextW(w, 0xFFFF, buffer, 511);  // the box's text: its static control 0xFFFF
            text = buffer;
        }
        last = w;
        PostMessageW(w, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), Find, 0); }
};

TEST_F(Exports, SettersTakeNullStringsAndTheHostVersionGatesTheImport) {
    using SetFn = void(__stdcall*)(const char*);
    using ImportFn = int32_t(__stdcall*)(HWND, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const char*,
                                         uint32_t);
    // A host that hands over no strings at all: nothing is read through the null pointers.
    Export<SetFn>("SetPluginIniFile")("C:\\x\\plugin.ini");
    Export<SetFn>("SetPluginIniFile")(nullptr);
    Export<SetFn>("SetUserName")(nullptr);
    Export<SetFn>("SetIniFile")(nullptr);
    // Too old a host: the import refuses with one box before anything else, so the run stops
    // there whatever the strings hold.
    Export<void(__stdcall*)(int32_t)>("SetVarnholtVersion")(749);
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, BoxAnswerer::Tick);
    EXPECT_EQ(Export<ImportFn>("CallImportDialog")(nullptr, 0, 0, 800, 600, 0, 1, nullptr, 0), 0);
    KillTimer(nullptr, timer);
    EXPECT_EQ(BoxAnswerer::boxes, 1);
    // The host runs in German (lang 1): so does the box.
    EXPECT_EQ(BoxAnswerer::text, L"Dieses Plug-in braucht Varnholt 7.50 oder neuer.\r\nBitte aktualisieren Sie Varnholt.");
    Export<void(__stdcall*)(int32_t)>("SetVarnholtVersion")(783);
}

// Ends the configuration dialog of this thread from inside its modal loop, the way a user
// would: `message` goes to the dialog once it is on screen.
struct DialogCloser {
    static inline UINT message = 0;
    static inline WPARAM wparam = 0;
    static inline bool seen = false;

    static BOOL CALLBACK Find(HWND w, LPARAM) {
        wchar_t caption[128] = {};
        GetWindowTextW(w, caption, 127);
        if (!IsWindowVisible(w) || (std::wcsstr(caption, L"Plugin Configuration") == nullptr &&
                                    std::wcsstr(caption, L"Importplugin Konfiguration") == nullptr))
            return TRUE;
        seen = true;
        PostMessageW(w, message, wparam, 0);
        return FALSE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), Find, 0); }
};

TEST_F(Exports, ConfigurationShowsTheDialogAndAnswersItsResult) {
    using ConfigFn = int32_t(__stdcall*)(HWND, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const char*,
                                         const char*, uint32_t);
    const auto config = Export<ConfigFn>("CallConfigurationEx");
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, DialogCloser::Tick);
    // The cancel button (btnAbort, id 204) answers 3, the close box 2; null texts are empty texts.
    DialogCloser::message = WM_COMMAND;
    DialogCloser::wparam = MAKEWPARAM(204, BN_CLICKED);
    EXPECT_EQ(config(nullptr, 0, 0, 800, 600, 3, 1, "C:\\x\\plugin.ini", "Anna", 0), 3);
    EXPECT_TRUE(DialogCloser::seen);
    DialogCloser::seen = false;
    DialogCloser::message = WM_CLOSE;
    DialogCloser::wparam = 0;
    EXPECT_EQ(config(nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0), 2);
    EXPECT_TRUE(DialogCloser::seen);
    KillTimer(nullptr, timer);
}

// Width, height and colour depth of a bitmap handle.
void ExpectDevicePicture(HBITMAP bitmap, const char* what) {
    DIBSECTION dib{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof(dib), &dib), static_cast<int>(sizeof(dib))) << what << " is no DIB section";
    EXPECT_EQ(dib.dsBm.bmWidth, 32) << what;
    EXPECT_EQ(dib.dsBm.bmHeight, 32) << what;
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 8) << what;
}

TEST_F(Exports, BitmapExchangeHandsOverANewPictureAndReleasesTheOldOne) {
    for (const char* name : {"GetPluginIcon", "GetPluginImage"}) {
        const auto exchange = Export<BitmapFn>(name);
        HBITMAP bitmap = nullptr;
        ASSERT_EQ(exchange(&bitmap), 1) << name;
        ASSERT_NE(bitmap, nullptr) << name;
        ExpectDevicePicture(bitmap, name);

        // A bitmap of the host's own goes, a new one of the plug-in comes.
        HBITMAP hostBitmap = CreateBitmap(4, 4, 1, 32, nullptr);
        HBITMAP handle = hostBitmap;
        ASSERT_EQ(exchange(&handle), 1) << name;
        EXPECT_NE(handle, hostBitmap) << name;
        EXPECT_EQ(GetObjectType(hostBitmap), 0u) << name << ": the incoming bitmap was not released";
        ExpectDevicePicture(handle, name);

        EXPECT_EQ(exchange(nullptr), 0) << name;
        DeleteObject(bitmap);
        DeleteObject(handle);
    }
}

TEST_F(Exports, VersionResourceIs7_8_3_255) {
    const std::wstring path = DllPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length));
    EXPECT_EQ(HIWORD(info->dwFileVersionMS), 7);
    EXPECT_EQ(LOWORD(info->dwFileVersionMS), 8);
    EXPECT_EQ(HIWORD(info->dwFileVersionLS), 3);
    EXPECT_EQ(LOWORD(info->dwFileVersionLS), 255);
}

}  // namespace
