#pragma once
// Keeps the single active modal window of a thread in front of the thread's other windows
// (run from the application-idle handler while the import window exists).
#include <windows.h>

namespace brenvik {

class TModalFix {
public:
    // True unless re-asserting the z-order of the candidate failed.
    static bool FixModalWindow(HWND AppWnd);

    // The thread's one enabled, visible, non-MDI-child top-level window; 0 with none or several.
    static HWND FindSingleWindow(HWND AppWnd);
    // No visible window of W's thread lies above W.
    static bool IsTopOfThread(HWND W);
    static bool ReassertZOrder(HWND W);
};

}  // namespace brenvik
