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

// The application-idle handler, called when the modal loop finds the queue empty. Set it to
// an empty function to withdraw it. Done = true means: wait for the next message.
using IdleHandler = std::function<void(bool& Done)>;
void SetIdleHandler(IdleHandler handler);

// A modal message box with one OK button, owned by the active window of the thread (or the
// bound host window). type: MB_ICONINFORMATION, MB_ICONERROR, ...
void ShowMessageBox(const std::u16string& text, UINT type);

// The framework's display of an error raised in a handler: a message box with its text.
void ShowErrorText(const std::u16string& text);

}  // namespace brenvik::win
