#pragma once
// The plug-in's "application": the host window it is bound to while a call runs, the shared
// modal message loop, message processing, the idle hook and message boxes.
#include <windows.h>

#include <functional>
#include <string>

namespace brenvik::win {

// Binds the plug-in's windows to the host window (0 unbinds). Windows created while bound
// are owned by that window.
void BindApplication(HWND host);
HWND ApplicationHandle();

// Handles all pending messages of the thread once, then returns.
void ProcessMessages();

// Handles the thread's messages during a long piece of work on the window's thread (packing,
// reading the queue): at most once a pause has passed since it began or last handled them, so
// a short piece of work handles none (nothing is handled after a window was just hidden).
class MessagePacer {
public:
    static constexpr ULONGLONG kPauseMs = 50;
    MessagePacer() : handled_(GetTickCount64()) {}
    void Tick() {
        if (GetTickCount64() - handled_ < kPauseMs) return;
        ProcessMessages();
        handled_ = GetTickCount64();
    }

private:
    ULONGLONG handled_;
};

// Waits until `event` is signalled, handling the thread's messages as they come. After a
// WM_QUIT it only waits (the quit is posted again for the host's loop afterwards).
void WaitHandlingMessages(HANDLE event);

// The application-idle handler, called when the modal loop finds the queue empty. Set it to
// an empty function to withdraw it. Done = true means: wait for the next message.
using IdleHandler = std::function<void(bool& Done)>;
void SetIdleHandler(IdleHandler handler);

// A modal message box with one OK button, owned by the active window of the thread (or the
// bound host window). type: MB_ICONINFORMATION, MB_ICONERROR, ...
void ShowMessageBox(const std::u16string& text, UINT type);

// The framework's display of an error raised in a handler: a message box with its text.
void ShowErrorText(const std::u16string& text);

// The shared modal loop. Disables the thread's other enabled visible top-level windows and the
// owner, shows `window` and handles messages (calling the idle handler whenever the queue is
// empty) until `modal_result` is non-zero; then calls `close_modal`, which may set the result
// back to 0 to keep the window open. Afterwards the windows are enabled again, `window` is
// hidden and the previously active window is activated again, also when `close_modal` raises
// (the error then leaves this call). WM_QUIT ends the loop with the cancel result and is
// posted again for the host's own loop.
int RunModalLoop(HWND window, int& modal_result, const std::function<void()>& close_modal);

// Sent to the top-level window of the focus when Esc, Enter or Tab is pressed, wParam = the key
// (the dialog keys, without IsDialogMessage). A window that acted on it returns non-zero and
// the key is not dispatched further.
UINT DialogKeyMessage();

}  // namespace brenvik::win
