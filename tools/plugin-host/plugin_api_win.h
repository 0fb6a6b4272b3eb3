#pragma once
// The plug-in's exports as the host calls them: stdcall, 8-bit strings in the ANSI code page,
// byte results in the low byte of the result register.
#include <windows.h>

#include <cstdint>
#include <string>

namespace host {

using ByteFn = uint8_t(__stdcall*)();
using Int32Fn = int32_t(__stdcall*)();
using SetStringFn = void(__stdcall*)(const char*);
using SetInt32Fn = void(__stdcall*)(int32_t);
using GetStringFn = void(__stdcall*)(char* Buffer, int32_t MaxLen);
using GetCommentFn = int32_t(__stdcall*)(char* Buffer, int32_t MaxLen);
using BitmapFn = uint8_t(__stdcall*)(HBITMAP*);
using ExeParamFn = int32_t(__stdcall*)(int32_t, int32_t, int32_t);
using InitializeFn = uint8_t(__stdcall*)(int32_t, const char*, int32_t);
using CallImportDialogFn = int32_t(__stdcall*)(HWND Wnd, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                               uint32_t mode, uint32_t lang, const char* TargetDir,
                                               uint32_t FullViewMode);
using CallConfigurationExFn = int32_t(__stdcall*)(HWND Wnd, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                                  uint32_t mode, uint32_t lang, const char* iniFile,
                                                  const char* UserName, int32_t unused);

class PluginLibrary {
public:
    // Loads the DLL; Loaded() tells whether it worked, Error() why not.
    explicit PluginLibrary(const std::wstring& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    DWORD Error() const { return error_; }
    HMODULE Module() const { return module_; }

    // The export of that name, or null when the DLL lacks it.
    template <typename Fn>
    Fn Get(const char* name) const {
        return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
    }

private:
    HMODULE module_ = nullptr;
    DWORD error_ = 0;
};

// ANSI text of a wide string (the code page the plug-in reads its 8-bit arguments in).
std::string ToAnsi(const std::wstring& s);
std::wstring FromAnsi(const std::string& s);

}  // namespace host
