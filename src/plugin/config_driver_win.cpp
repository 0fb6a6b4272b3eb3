#include "plugin/config_driver_win.h"

#include <memory>

#include "common/status.h"
#include "config/config_dialog_win.h"
#include "plugin/import_driver_win.h"
#include "plugin/import_lock_name.h"
#include "plugin/plugin_state.h"
#include "plugin/windows_version_win.h"
#include "win/application_win.h"
#include "win/unique_handle_win.h"

namespace brenvik {

namespace {

// Creates the configuration dialog over the bound host window, sets it up, shows it and
// returns its modal result. Raises when any of it fails; the dialog goes on every path.
int32_t RunConfigDialog(const ConfigCall& call) {
    auto dialog = std::make_unique<TFConfig>(win::ApplicationHandle(),
                                             ConfigDialogArgs{Plugin().UserName, WindowsVersionClass(),
                                                              ImportLockName(SyncFolderPath(Plugin().UserName))});
    dialog->SetupDialog(call.mode, call.lang, call.rect, call.iniFile, false);
    return dialog->ShowModal();
}

}  // namespace

int32_t CallConfigurationEx(const ConfigCall& call, const std::u16string& UserName) {
    int32_t result = 1;
    Plugin().UserName = UserName;
    win::BindApplication(call.Wnd);
    const win::scope_exit unbind([] { win::BindApplication(nullptr); });
    try {
        result = RunConfigDialog(call);
    } catch (...) {
        win::ShowMessageBox(RenderStatus(StatusId::kDllError, HostLanguage(call.lang)), MB_ICONERROR);
    }
    return result;
}

}  // namespace brenvik
