#pragma once
// What the import sequence does to its window. The Win32 window implements it; tests use a
// recording fake.
#include <functional>
#include <string>

#include "common/status.h"

namespace brenvik {

// The import window's timers.
enum class ImportTimer { tmStart, tmProc, tmClose, FTimer };

class ImportView {
public:
    virtual ~ImportView() = default;
    // The window renders each status in the host's language.
    virtual void SetStatus(const Status& status) = 0;              // stBar, the simple panel
    virtual void SetProt(const Status& status) = 0;                // lblProt
    virtual void SetAbortCaption(const std::u16string& text) = 0;  // btnAbort
    // prgBar: `done` of `total` downloads (an empty bar for total 0).
    virtual void SetProgress(int done, int total) = 0;
    // Enabling a running timer leaves it running (its period is not restarted).
    virtual void SetTimerEnabled(ImportTimer timer, bool enabled) = 0;
    // Ends the modal show with this result once the running handler has returned.
    virtual void CloseModal(int modal_result) = 0;
    virtual void BringToFront() = 0;
    // Runs the action on the user-interface thread; callable from any thread (the listener).
    virtual void Post(std::function<void()> action) = 0;
};

}  // namespace brenvik
