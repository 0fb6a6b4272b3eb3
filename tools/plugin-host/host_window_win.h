#pragma once
// The host's main window: a plain visible top-level window the plug-in's windows are owned by.
#include <windows.h>

#include "options.h"

namespace host {

constexpr wchar_t kHostWindowCaption[] = L"Varnholt";

class HostWindow {
public:
    explicit HostWindow(const Rect& r);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND Handle() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

}  // namespace host
