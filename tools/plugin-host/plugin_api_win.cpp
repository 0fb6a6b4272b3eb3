/*
 * Owns the plug-in DLL's module handle for the PluginLibrary's lifetime and converts strings
 * between UTF-16 and the ANSI code page that the exports read.
 */
#include "plugin_api_win.h"

namespace host {

PluginLibrary::PluginLibrary(const std::wstring& path) {
    module_ = LoadLibraryW(path.c_str());
    // GetLastError is read right away, before another call can overwrite it; module_ stays null,
    // so Loaded() reports the failure.
    if (!module_) error_ = GetLastError();
}

PluginLibrary::~PluginLibrary() {
    if (module_) FreeLibrary(module_);
}

std::string ToAnsi(const std::wstring& s) {
    if (s.empty()) return {};
    // The first call only measures, and a result of zero means failure, which leaves the returned
    // string empty.
    const int n = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

std::wstring FromAnsi(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

}  // namespace host
