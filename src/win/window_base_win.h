#pragma once
// A small base for the plug-in's windows, created in code: one registered class, messages
// routed to virtual On... handlers, child-control helpers, timers with Enabled semantics and
// the modal show through the shared loop. No exception leaves the window procedure: an error
// raised in a handler ends that handler and is shown in a message box; the window stays open.
#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/host_types.h"
#include "common/status.h"
#include "win/unique_handle_win.h"

namespace brenvik::win {

struct WindowArgs {
    HWND parent = nullptr;  // owner of a top-level window, parent of a child (WS_CHILD in style)
    std::u16string text;
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD ex_style = 0;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
    int id = 0;  // control id of a child window
};

enum class ButtonRole { normal, default_button, cancel_button };

class WindowBase {
public:
    WindowBase() = default;
    virtual ~WindowBase();
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // Raises brenvik::Error when the window cannot be created.
    HWND Create(const WindowArgs& args);
    HWND hwnd() const { return hwnd_; }
    static WindowBase* FromHandle(HWND hwnd);

    // The plug-in's kind of modal window: a hidden tool window with a caption and a close box,
    // owned by `owner`, with this client size and font (not owned). Raises as Create.
    HWND CreateToolWindow(HWND owner, const std::u16string& caption, DWORD extra_ex_style, int client_width,
                          int client_height, HFONT font);
    // Sizes the window so that its client area has this size, for its current styles.
    void SetClientSize(int width, int height);
    // Centres the window on the host rectangle, Top before Left (see CentreOffset).
    void CentreOn(const TRect& host);

    // Child controls in client coordinates; each takes the window's font.
    HWND AddButton(int id, const std::u16string& text, int x, int y, int w, int h, ButtonRole role = ButtonRole::normal,
                   bool visible = true);
    HWND AddLabel(int id, const std::u16string& text, int x, int y, int w, int h, DWORD extra_style = 0,
                  bool visible = true);
    HWND AddCheckBox(int id, const std::u16string& text, int x, int y, int w, int h, bool visible = true);
    HWND AddBevelLine(int id, int x, int y, int w, int h);
    HWND AddProgressBar(int id, int x, int y, int w, int h);
    // A status bar with one simple panel, kept along the bottom edge.
    HWND AddStatusBar(int id, int height);
    HWND Control(int id) const { return GetDlgItem(hwnd_, id); }
    void SetControlText(int id, const std::u16string& text);
    std::u16string ControlText(int id) const;
    void SetStatusBarText(int id, const std::u16string& text);

    // The font of the window and of the controls created afterwards (not owned).
    void SetFont(HFONT font) { font_ = font; }
    // A font of the face and point size for this screen (not scaled by anything else).
    static unique_hfont CreateUiFont(const wchar_t* face, int points, bool bold = false);

    // nullopt: the system button-face colour.
    void SetBackground(std::optional<COLORREF> colour);
    COLORREF Background() const;

    // Enabling a running timer leaves it running; a tick arrives only while enabled.
    void EnableTimer(UINT id, UINT interval_ms, bool enabled);
    bool TimerEnabled(UINT id) const;

    // Shows the window modally (see RunModalLoop) and returns the modal result.
    int ShowModal();
    void SetModalResult(int result) { modal_result_ = result; }
    int ModalResult() const { return modal_result_; }
    bool IsModal() const { return modal_; }

    // Runs the action on the window's thread; callable from any thread. Dropped when the
    // window is gone.
    void Post(std::function<void()> action);

    // The language of the message box an error raised in a handler shows (the host's).
    void SetErrorLanguage(Language language) { error_language_ = language; }

protected:
    // Routes messages to the handlers below; override to see others, calling this for the rest.
    virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
    virtual void OnShow() {}  // before every modal show, while still hidden
    virtual void OnTimer(UINT /*id*/) {}
    virtual void OnCommand(int /*id*/, int /*code*/, HWND /*control*/) {}
    virtual void OnPaint(HDC /*dc*/, const RECT& /*client*/) {}
    virtual void OnSize(int /*width*/, int /*height*/) {}
    // The modal show ends (every way); may raise, the error then leaves ShowModal.
    virtual void OnCloseModal() {}
    // Esc clicks the cancel button, Enter the focused or the default button, when visible
    // and enabled; Tab is left to the window. True: the key was used.
    virtual bool OnDialogKey(WPARAM key);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND CreateControl(const wchar_t* cls, const std::u16string& text, DWORD style, int x, int y, int w, int h, int id);
    void ClickButton(int id, HWND button);
    void FocusFirstControl();
    void DropPostedActions();

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    unique_hbrush brush_;  // custom background; empty for the button face
    COLORREF colour_ = 0;
    std::map<UINT, bool> timers_;
    int modal_result_ = 0;
    bool modal_ = false;
    int default_id_ = 0, cancel_id_ = 0;
    int status_id_ = 0, status_height_ = 0;
    Language error_language_ = Language::english;
};

}  // namespace brenvik::win
