// The plug-in's exported functions. Every body runs behind Shielded: no exception ever reaches
// the host, which only understands counts and flags. Byte results are returned as 32-bit
// values with the byte in the low 8 bits and the upper bits zero.
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/host_types.h"
#include "common/text.h"
#include "plugin/bitmap_exchange_win.h"
#include "plugin/config_driver_win.h"
#include "plugin/import_driver_win.h"
#include "plugin/plugin_state.h"
#include "plugin/string_getter.h"
#include "version.h"

using namespace brenvik;

namespace {

using ByteResult = uint32_t;

// Every ByteResult constant fits in the low 8 bits, so the upper bits stay zero.
constexpr ByteResult kTrue = 1;
constexpr ByteResult kFalse = 0;
constexpr ByteResult kInterfaceLevel = 6;
constexpr ByteResult kDeviceType = 5;
// The project version (CMakeLists.txt) is the one source of this number and of the version resource.
static_assert(BRENVIK_VERSION_MINOR < 10 && BRENVIK_VERSION_PATCH < 10, "GetVersion has one digit each for minor and patch");
// Returned unchanged by Export_GetVersion.
constexpr int32_t kVersionNumber = BRENVIK_VERSION_NUMBER;

constexpr char kDeviceName[] = "PolarFlow Import";
constexpr char kAuthor[] = "Brenvik developers";
constexpr char kPluginName[] = "Brenvik";

// Runs body and returns its value. An exception of any type is swallowed and fallback is returned
// instead, so each export keeps a defined answer, such as 0 exercises for an import or 1 for the
// configuration dialog.
template <typename R, typename F>
R Shielded(R fallback, F body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// The void form for setters and buffer fillers. An exception leaves the work undone: if FromHost
// throws, the assignment never runs and the state field keeps its old value.
template <typename F>
void Shielded(F body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// A null pointer from the host becomes an empty string and never reaches ansi_to_u16.
std::u16string FromHost(const char* text) { return text ? ansi_to_u16(text) : std::u16string(); }

// Parameters that carry a byte arrive in 32-bit slots whose upper bits are ignored: 0x0102 gives
// 0x02.
uint8_t LowByte(uint32_t slot) { return static_cast<uint8_t>(slot & 0xFF); }

}  // namespace

extern "C" {

ByteResult __stdcall Export_GetExInterface() { return kInterfaceLevel; }

// Ignores all three arguments and always answers 0.
int32_t __stdcall Export_GetPluginExeParam(uint32_t, uint32_t, uint32_t) { return 0; }

// A null name clears the stored user name.
void __stdcall Export_SetUserName(const char* name) {
    Shielded([&] { Plugin().UserName = FromHost(name); });
}

ByteResult __stdcall Export_GetZipImpProperty() { return kTrue; }

// CheckHostVersion compares this value with kLowestHostVersion (750) before each import, so it
// must be set before the import call.
void __stdcall Export_SetVarnholtVersion(int32_t version) { Plugin().HostVersion = version; }

int32_t __stdcall Export_CallImportDialog(HWND Wnd, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                          uint32_t mode, uint32_t lang, const char* TargetDir, uint32_t FullViewMode) {
    // 0 is returned when anything escapes CallImportDialog, the same count as a refused run.
    return Shielded<int32_t>(0, [&] {
        const TRect rect{Left, Top, Right, Bottom};
        // Mode, language and view mode are cut to their low byte first, so only a byte value is
        // converted to TLang.
        return CallImportDialog(Wnd, rect, LowByte(mode), static_cast<TLang>(LowByte(lang)), FromHost(TargetDir),
                                LowByte(FullViewMode));
    });
}

int32_t __stdcall Export_CallConfigurationEx(HWND Wnd, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                             uint32_t mode, uint32_t lang, const char* iniFile, const char* UserName,
                                             uint32_t) {
    // A fallback of 1 matches the result CallConfigurationEx gives when its dialog fails.
    return Shielded<int32_t>(1, [&] {
        ConfigCall call;
        call.Wnd = Wnd;
        call.rect = TRect{Left, Top, Right, Bottom};
        call.mode = LowByte(mode);
        call.lang = static_cast<TLang>(LowByte(lang));
        // A null ini path or user name becomes an empty string.
        call.iniFile = FromHost(iniFile);
        return CallConfigurationEx(call, FromHost(UserName));
    });
}

// Constant answers that do not depend on any plug-in state.
ByteResult __stdcall Export_GetDevImpProperty() { return kTrue; }
ByteResult __stdcall Export_GetDelProperty() { return kFalse; }
ByteResult __stdcall Export_UseOwnImportDialog() { return kTrue; }
ByteResult __stdcall Export_UseOwnSetupDialog() { return kTrue; }

// A null reference cannot receive a bitmap: the answer is then false and nothing is touched.
ByteResult __stdcall Export_GetPluginImage(HBITMAP* bitmap) {
    // ExchangeBitmap deletes the earlier bitmap only after the new one has loaded, so a failed
    // load leaves *bitmap unchanged and answers kFalse.
    return Shielded<ByteResult>(kFalse, [&] { return ExchangeBitmap(bitmap, L"DEVIMG") ? kTrue : kFalse; });
}

// The same exchange as Export_GetPluginImage, with the DEVICON resource.
ByteResult __stdcall Export_GetPluginIcon(HBITMAP* bitmap) {
    return Shielded<ByteResult>(kFalse, [&] { return ExchangeBitmap(bitmap, L"DEVICON") ? kTrue : kFalse; });
}

void __stdcall Export_SetPluginIniFile(const char* path) {
    Shielded([&] { Plugin().PluginIniFile = FromHost(path); });
}

// The host's own ini file is of no use to the plug-in.
void __stdcall Export_SetIniFile(const char*) {}

// Hands back the directory stored by Export_Initialize, converted to the ANSI code page, with the
// host's MaxLen passed to CopyToHostBuffer.
void __stdcall Export_GetDir(char* Buffer, uint32_t MaxLen) {
    Shielded([&] { CopyToHostBuffer(Buffer, MaxLen, u16_to_ansi(Plugin().InitDir)); });
}

void __stdcall Export_GetDeviceName(char* Buffer, uint32_t MaxLen) {
    Shielded([&] { CopyToHostBuffer(Buffer, MaxLen, kDeviceName); });
}

// The answer is 0 whether or not the copy succeeded.
int32_t __stdcall Export_GetComment(char* Buffer, uint32_t MaxLen) {
    Shielded([&] { CopyToHostBuffer(Buffer, MaxLen, ""); });
    return 0;
}

void __stdcall Export_GetAuthor(char* Buffer, uint32_t MaxLen) {
    Shielded([&] { CopyToHostBuffer(Buffer, MaxLen, kAuthor); });
}

ByteResult __stdcall Export_GetPluginDevType() { return kDeviceType; }
ByteResult __stdcall Export_GetPluginType() { return kTrue; }

void __stdcall Export_GetPluginName(char* Buffer, uint32_t MaxLen) {
    Shielded([&] { CopyToHostBuffer(Buffer, MaxLen, kPluginName); });
}

int32_t __stdcall Export_GetVersion() { return kVersionNumber; }

// Answers kTrue even when storing InitDir failed; the two unnamed parameters are ignored.
ByteResult __stdcall Export_Initialize(uint32_t, const char* InitDir, uint32_t) {
    Shielded([&] { Plugin().InitDir = FromHost(InitDir); });
    return kTrue;
}

}  // extern "C"
