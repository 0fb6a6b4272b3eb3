#pragma once
// The driver of the configuration call: stores the user name and runs the dialog bound to the
// host window.
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/host_types.h"

namespace brenvik {

struct ConfigCall {
    HWND Wnd = nullptr;
    TRect rect;
    uint8_t mode = 0;
    TLang lang = lgEng;
    std::u16string iniFile;
};

// Returns the dialog's modal result; 1 when the dialog cannot be made ("DLL Error").
int32_t CallConfigurationEx(const ConfigCall& call, const std::u16string& UserName);

}  // namespace brenvik
