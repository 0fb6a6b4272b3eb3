#pragma once
// The import window ZEZAZovi (form name FDUDeze): a real Win32 window that runs the import
// sequence on its timers.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/client/service_client.h"
#include "common/host_types.h"
#include "import/sign_in/callback_listener.h"

namespace brenvik {

class ImportRun;

// What the driver hands the window from the host's state: the window never reads it globally.
struct ImportWindowArgs {
    std::u16string PluginIniFile;
    std::u16string UserName;  // the user's section of the ini file
    std::u16string SyncDir;   // where the downloads go
    // Told of each FIT file the transfer completed and accepted; may be empty.
    std::function<void(const std::u16string& file)> OnFileDownloaded;
    // FIT identity keys of the whole files an earlier run left in the sync folder.
    std::vector<std::string> KnownFitKeys;
    // Seams for tests of the window alone; empty means the real client and listener.
    std::function<std::unique_ptr<TFlowClient>()> MakeClient;
    std::function<std::unique_ptr<ImportListener>(uint16_t port, ListenerHandler handler)> StartListener;
};
class ZEZAZovi {
public:
    // Creation (FormCreate): client, protocol list, settings loaded.
    ZEZAZovi(HWND owner, const ImportWindowArgs& args);
    // Destruction (FormDestroy): protocol.log, listener, client; the idle handler is withdrawn
    // first. A protocol.log that cannot be written is dropped here (a destructor cannot raise);
    // the listener and the client are released all the same.
    ~ZEZAZovi();
    ZEZAZovi(const ZEZAZovi&) = delete;
    ZEZAZovi& operator=(const ZEZAZovi&) = delete;

    void SetupDialog(uint8_t mode, TLang lang, const TRect& TR, const std::u16string& iniFile, uint8_t FullViewMode);
    // Runs the modal loop until the window closes; returns the modal result. fCounter holds
    // the run's result afterwards. An error writing the ini file at close leaves this call.
    int ShowModal();

    // The bookkeeping could not be saved: the driver hands nothing over and keeps the queue.
    bool QueueHeld() const;
    HWND Handle() const;

    int32_t fCounter = 0;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brenvik
