#pragma once
// The configuration dialog TFConfig (form name FConfig): a real Win32 modal dialog in which the
// user sets the download limit and can reset the plug-in's authorization.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/host_types.h"

namespace brenvik {

class TFConfig;

// What the driver hands the dialog from the host's state and the platform.
struct ConfigDialogArgs {
    std::u16string UserName;   // the user's section of the ini file
    uint8_t VersionClass = 0;  // WindowsVersionClass: the revoke request needs 4 or more
    std::u16string ImportLock;  // the name of the lock an import of this user holds
};

class TFConfig {
public:
    // FormCreate: the dialog with its controls, owned by `owner`; fMustClear false.
    TFConfig(HWND owner, const ConfigDialogArgs& args);
    ~TFConfig();
    TFConfig(const TFConfig&) = delete;
    TFConfig& operator=(const TFConfig&) = delete;

    // Loads the settings, captions by language, colour by mode. FullViewMode is ignored.
    void SetupDialog(uint8_t mode, TLang lang, const TRect& TR, const std::u16string& iniFile, bool FullViewMode);
    // Runs the modal loop until the dialog closes: 1 after OK, 3 after btnAbort or Escape, 2
    // after the close box.
    int ShowModal();
    HWND Handle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brenvik
