/*
 * Keeps a thread's modal window in front. FixModalWindow finds the thread's single enabled,
 * visible, non-MDI-child top-level window, checks whether a visible window of the same thread lies
 * above it, and only then re-asserts its z-order and repaints it.
 */
#include "import/window/modal_fix_win.h"

namespace brenvik {
namespace {

struct Collected {
    HWND window = nullptr;
    int count = 0;
};

BOOL CALLBACK CollectWindow(HWND w, LPARAM param) {
    auto& found = *reinterpret_cast<Collected*>(param);
    const LONG_PTR ex_style = GetWindowLongW(w, GWL_EXSTYLE);
    // Disabled windows, such as owners disabled by a modal loop, do not count as candidates.
    if (!(ex_style & WS_EX_MDICHILD) && IsWindowEnabled(w) && IsWindowVisible(w)) {
        found.window = w;
        ++found.count;
    }
    return TRUE;
}

}  // namespace

HWND TModalFix::FindSingleWindow(HWND AppWnd) {
    if (!AppWnd) return nullptr;
    const DWORD thread = GetWindowThreadProcessId(AppWnd, nullptr);
    if (!thread) return nullptr;
    Collected found;
    EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&found));
    // None, or two or more, candidates give null, and FixModalWindow then does nothing and reports
    // true.
    return found.count == 1 ? found.window : nullptr;
}

bool TModalFix::IsTopOfThread(HWND W) {
    const DWORD thread = GetWindowThreadProcessId(W, nullptr);
    for (HWND w = GetWindow(W, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
        if (GetWindowThreadProcessId(w, nullptr) == thread && IsWindowVisible(w)) return false;
    return true;
}

bool TModalFix::ReassertZOrder(HWND W) {
    if (!IsWindowVisible(W)) return true;
    constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE;
    // Raising to topmost and back to non-topmost brings the window to the top of the non-topmost
    // windows, and the third call shows it there; the first failing call skips the rest and gives
    // false.
    if (SetWindowPos(W, HWND_TOPMOST, 0, 0, 0, 0, kKeep) && SetWindowPos(W, HWND_NOTOPMOST, 0, 0, 0, 0, kKeep) &&
        SetWindowPos(W, HWND_TOP, 0, 0, 0, 0, kKeep | SWP_SHOWWINDOW)) {
        RedrawWindow(W, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return true;
    }
    return false;
}

bool TModalFix::FixModalWindow(HWND AppWnd) {
    const HWND W = FindSingleWindow(AppWnd);
    if (!W) return true;
    if (IsTopOfThread(W)) return true;
    return ReassertZOrder(W);
}

}  // namespace brenvik
