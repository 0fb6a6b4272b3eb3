#include "cloud/process_messages.h"

#include <windows.h>

#include "win/application_win.h"

namespace brenvik {
void ProcessPendingMessages() { win::ProcessMessages(); }

void ProcessPendingMessagesEvery(unsigned interval_ms) {
    // Transfers run on the user-interface thread only, so one time mark serves them all.
    static DWORD last = 0;
    static bool done_once = false;
    const DWORD now = GetTickCount();
    if (done_once && now - last < interval_ms) return;
    done_once = true;
    last = now;
    win::ProcessMessages();
}
}  // namespace brenvik
