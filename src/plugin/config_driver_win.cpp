#include "plugin/config_driver_win.h"

#include "plugin/plugin_state.h"
#include "win/application_win.h"
#include "win/unique_handle_win.h"

namespace brenvik {

namespace {

// The dialog step: creates the configuration dialog over the bound host window, shows it and
// returns its modal result. The dialog itself is not part of the plug-in yet, so the call
// answers the result it started with and shows nothing.
int32_t RunConfigDialog(const ConfigCall& /*call*/, int32_t result) { return result; }

}  // namespace

int32_t CallConfigurationEx(const ConfigCall& call, const std::u16string& UserName) {
    int32_t result = 1;
    Plugin().UserName = UserName;
    win::BindApplication(call.Wnd);
    const win::scope_exit unbind([] { win::BindApplication(nullptr); });
    try {
        result = RunConfigDialog(call, result);
    } catch (...) {
        win::ShowMessageBox(u"DLL Error", MB_ICONERROR);
    }
    return result;
}

}  // namespace brenvik
