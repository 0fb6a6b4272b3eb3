#include "win/application_win.h"

#include <utility>
#include <vector>

#include "common/modal_result.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik::win {
namespace {

constexpr wchar_t kCaption[] = L"Brenvik";

HWND g_application = nullptr;
IdleHandler g_idle;

// A WM_QUIT taken from the queue: the loops end and post it again for the host.
struct QuitState {
    bool seen = false;
    int code = 0;
};
QuitState g_quit;

// Esc, Enter and Tab go to the top-level window as dialog keys before normal dispatch.
bool HandleDialogKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_ESCAPE && msg.wParam != VK_RETURN && msg.wParam != VK_TAB))
        return false;
    if (!msg.hwnd) return false;
    const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    return root && SendMessageW(root, DialogKeyMessage(), msg.wParam, 0) != 0;
}

void Dispatch(MSG& msg) {
    if (HandleDialogKey(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// One message if there is one (Application.ProcessMessage); false when the queue was empty.
bool ProcessOne() {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        g_quit = {true, static_cast<int>(msg.wParam)};
        return true;
    }
    Dispatch(msg);
    return true;
}

void RepostQuit() {
    if (!g_quit.seen) return;
    g_quit.seen = false;
    PostQuitMessage(g_quit.code);
}

void Idle() {
    bool done = true;
    // A copy: the handler may withdraw itself while it runs.
    if (IdleHandler handler = g_idle) handler(done);
    if (done) WaitMessage();
}

struct ThreadWindows {
    HWND except;
    std::vector<HWND>* disabled;
};

BOOL CALLBACK DisableWindow(HWND w, LPARAM param) {
    auto& state = *reinterpret_cast<ThreadWindows*>(param);
    if (w != state.except && IsWindowVisible(w) && IsWindowEnabled(w)) {
        EnableWindow(w, FALSE);
        state.disabled->push_back(w);
    }
    return TRUE;
}

// The windows that the modal window makes inaccessible, enabled again on every way out.
std::vector<HWND> DisableTaskWindows(HWND modal) {
    std::vector<HWND> disabled;
    ThreadWindows state{modal, &disabled};
    EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&state));
    const HWND owner = GetWindow(modal, GW_OWNER);
    if (owner && owner != modal && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled.push_back(owner);
    }
    return disabled;
}

}  // namespace

void BindApplication(HWND host) { g_application = host; }
HWND ApplicationHandle() { return g_application; }

void ProcessMessages() {
    while (!g_quit.seen && ProcessOne()) {
    }
    RepostQuit();
}

void WaitHandlingMessages(HANDLE event) {
    while (!g_quit.seen) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) return;
        if (woke != WAIT_OBJECT_0 + 1) break;  // the wait itself failed: wait without messages
        while (!g_quit.seen && ProcessOne()) {
        }
    }
    WaitForSingleObject(event, INFINITE);
    RepostQuit();
}

void SetIdleHandler(IdleHandler handler) { g_idle = std::move(handler); }

void ShowMessageBox(const std::u16string& text, UINT type) {
    HWND owner = GetActiveWindow();
    if (!owner) owner = g_application;
    MessageBoxW(owner, wz(text), kCaption, MB_OK | type);
}

void ShowErrorText(const std::u16string& text) { ShowMessageBox(text, MB_ICONERROR); }

UINT DialogKeyMessage() {
    static const UINT message = RegisterWindowMessageW(L"Brenvik.DialogKey");
    return message;
}

int RunModalLoop(HWND window, int& modal_result, const std::function<void()>& close_modal) {
    const HWND active_before = GetActiveWindow();
    std::vector<HWND> disabled = DisableTaskWindows(window);
    scope_exit restore([&] {
        // Enabled before the modal window hides, so activation passes back to the host's
        // windows and not to another application.
        for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
            if (IsWindow(*it)) EnableWindow(*it, TRUE);
        if (IsWindow(window))
            SetWindowPos(window, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (active_before && IsWindow(active_before)) SetActiveWindow(active_before);
        RepostQuit();
    });

    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    modal_result = mrNone;
    do {
        while (modal_result == mrNone) {
            if (g_quit.seen || !IsWindow(window)) {
                modal_result = mrCancel;
                break;
            }
            if (!ProcessOne()) Idle();
        }
        // The close handler runs however the loop ended; a refusal cannot hold a window that
        // is gone or a thread that is quitting.
        if (close_modal) close_modal();
        if (modal_result == mrNone && (g_quit.seen || !IsWindow(window))) modal_result = mrCancel;
    } while (modal_result == mrNone);
    return modal_result;
}

}  // namespace brenvik::win
