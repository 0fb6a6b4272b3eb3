/*
 * Runs every window of the plug-in on one private window class. Each instance is tied to its HWND
 * through GWLP_USERDATA, which is set at WM_NCCREATE from the create parameter and cleared at
 * WM_NCDESTROY. The static WindowProc routes messages to the instance's WndProc. WndProc turns
 * commands, timers, painting, sizing, dialog keys and posted actions into calls of the window's
 * handlers, and any exception they raise is caught and shown in a message box. Controls are
 * created as children that carry the window's font, and the button roles recorded here decide what
 * Esc and Enter click. ShowModal runs the shared modal loop on modal_result_, and WM_CLOSE sets
 * that field to cancel while the window is modal.
 */
#include "win/window_base_win.h"

#include <commctrl.h>

#include <exception>
#include <memory>

#include "common/error.h"
#include "common/text.h"
#include "win/application_win.h"
#include "common/modal_result.h"
#include "win/this_module_win.h"
#include "common/wide_win.h"

namespace brenvik::win {
namespace {

// One class serves every WindowBase and is registered once while this module stays loaded.
constexpr wchar_t kClassName[] = L"BrenvikWindow";
// Post sends this message, and the window procedure takes ownership of the pointer and deletes it
// after running it; DropPostedActions deletes the ones that never ran.
constexpr UINT kRunAction = WM_APP + 1;  // lParam: a heap std::function<void()>

// Shows the error being handled. Nothing may leave the window procedure, not even a failed
// report, so the text is also built inside the guard.
void ReportCurrentError(Language language) noexcept {
    try {
        try {
            // Rethrows the exception being handled so the clauses below can sort it by type; this
            // is only valid when called from inside a catch handler.
            throw;
        } catch (const Error& e) {
            // The Error supplies its text in the language that was passed in.
            ShowErrorText(e.text(language));
        } catch (const std::exception& e) {
            // The text of what() is taken as UTF-8.
            ShowErrorText(utf8_to_u16(e.what()));
        } catch (...) {
            ShowErrorText(u"Unknown error");
        }
    } catch (...) {
    }
}

}  // namespace

WindowBase::~WindowBase() {
    // A window still alive when the object goes is destroyed; WM_NCDESTROY then clears hwnd_ and
    // the user data, so the procedure no longer reaches this object.
    if (hwnd_) DestroyWindow(hwnd_);
}

WindowBase* WindowBase::FromHandle(HWND hwnd) {
    // Null for a window whose user data was never set or was already cleared, and WindowProc then
    // treats the window as unbound.
    return reinterpret_cast<WindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

HWND WindowBase::Create(const WindowArgs& args) {
    // Shared by all instances, so the class is registered by the first Create only.
    static bool registered = false;
    const HINSTANCE instance = ThisModule();
    if (!registered) {
        // The progress and status bars made by AddProgressBar and AddStatusBar need these
        // common-control classes initialised first.
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        // A class left behind by an earlier load of the library would point at its old code.
        UnregisterClassW(kClassName, instance);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        // On failure `registered` stays false, so the next Create tries again.
        if (!RegisterClassExW(&wc)) throw Error("The window class cannot be registered");
        registered = true;
    }
    // Only a child may carry a control id in the menu parameter; for a popup that value would be
    // read as a menu handle.
    const bool child = (args.style & WS_CHILD) != 0;
    // Passing `this` through lpCreateParams lets WindowProc bind the object at WM_NCCREATE, before
    // CreateWindowExW returns.
    HWND hwnd = CreateWindowExW(
        args.ex_style, kClassName, wz(args.text), args.style, args.x, args.y, args.width, args.height, args.parent,
        child ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)) : nullptr, instance, this);
    if (!hwnd) throw Error("The window cannot be created");
    return hwnd;
}

HWND WindowBase::CreateToolWindow(HWND owner, const std::u16string& caption, DWORD extra_ex_style, int client_width,
                                  int client_height, HFONT font) {
    // The client size is given as the window size here at first; SetClientSize below enlarges the
    // window by the caption and borders.
    Create({.parent = owner,
            .text = caption,
            .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
            .ex_style = WS_EX_TOOLWINDOW | extra_ex_style,
            .x = 0,
            .y = 0,
            .width = client_width,
            .height = client_height});
    SetClientSize(client_width, client_height);
    SetFont(font);
    // WM_SETFONT also hands the font to the window itself; FALSE skips an immediate redraw.
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd_;
}

void WindowBase::SetClientSize(int width, int height) {
    // AdjustWindowRectEx pushes left and top negative and right and bottom outward, so the outer
    // size is right - left by bottom - top.
    RECT r{0, 0, width, height};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    // FALSE: the window has no menu bar.
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
    SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowBase::CentreOn(const TRect& host) {
    RECT r;
    GetWindowRect(hwnd_, &r);
    const int top = CentreOffset(host.Top, host.Bottom, r.bottom - r.top);
    const int left = CentreOffset(host.Left, host.Right, r.right - r.left);
    // Only the position changes; the size, z-order and activation stay as they are.
    constexpr UINT kMoveOnly = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(hwnd_, nullptr, r.left, top, 0, 0, kMoveOnly);
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, kMoveOnly);
}

HWND WindowBase::CreateControl(const wchar_t* cls, const std::u16string& text, DWORD style, int x, int y, int w, int h,
                               int id) {
    // The id comes back in the low word of WM_COMMAND from this control.
    HWND control = CreateWindowExW(0, cls, wz(text), WS_CHILD | style, x, y, w, h, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
    if (!control) throw Error("A control cannot be created");
    // Controls do not take the parent's font on their own; without this they draw in the system
    // font.
    if (font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

HWND WindowBase::AddButton(int id, const std::u16string& text, int x, int y, int w, int h, ButtonRole role,
                           bool visible) {
    // Only the default role gets BS_DEFPUSHBUTTON and its heavier border.
    DWORD style = WS_TABSTOP | (role == ButtonRole::default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (visible) style |= WS_VISIBLE;
    // A later button with the same role replaces the earlier one as the target of Enter or Esc.
    if (role == ButtonRole::default_button) default_id_ = id;
    if (role == ButtonRole::cancel_button) cancel_id_ = id;
    return CreateControl(WC_BUTTONW, text, style, x, y, w, h, id);
}

HWND WindowBase::AddLabel(int id, const std::u16string& text, int x, int y, int w, int h, DWORD extra_style,
                          bool visible) {
    return CreateControl(WC_STATICW, text, SS_LEFT | extra_style | (visible ? WS_VISIBLE : 0), x, y, w, h, id);
}

HWND WindowBase::AddCheckBox(int id, const std::u16string& text, int x, int y, int w, int h, bool visible) {
    return CreateControl(WC_BUTTONW, text, BS_AUTOCHECKBOX | WS_TABSTOP | (visible ? WS_VISIBLE : 0), x, y, w, h, id);
}

HWND WindowBase::AddBevelLine(int id, int x, int y, int w, int h) {
    // Drawn by the window (WM_DRAWITEM): an etched static would change its own size.
    return CreateControl(WC_STATICW, u"", SS_OWNERDRAW | WS_VISIBLE, x, y, w, h, id);
}

HWND WindowBase::AddProgressBar(int id, int x, int y, int w, int h) {
    HWND bar = CreateControl(PROGRESS_CLASSW, u"", WS_VISIBLE, x, y, w, h, id);
    // The range is 0..100, so the bar's position is a percentage.
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    return bar;
}

HWND WindowBase::AddStatusBar(int id, int height) {
    RECT client;
    // The bar is laid along the bottom of the current client area, and WM_SIZE keeps it there
    // afterwards.
    GetClientRect(hwnd_, &client);
    // A fixed height: the bar neither sizes nor places itself.
    HWND bar = CreateControl(STATUSCLASSNAMEW, u"", WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0,
                             client.bottom - height, client.right, height, id);
    // Simple mode shows one part, which holds the text of SetStatusBarText.
    SendMessageW(bar, SB_SIMPLE, TRUE, 0);
    // A non-zero status_id_ makes WM_SIZE move the bar, so an id of 0 would leave the bar where it
    // was created.
    status_id_ = id;
    status_height_ = height;
    return bar;
}

void WindowBase::SetControlText(int id, const std::u16string& text) { SetWindowTextW(Control(id), wz(text)); }

std::u16string WindowBase::ControlText(int id) const {
    const HWND control = Control(id);
    // The buffer holds the length plus one for the terminating zero, so an empty text gives a
    // buffer of one.
    std::wstring buffer(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int n = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
    // The result uses n, not the buffer size, so the trailing zero is left out.
    return u16(buffer.data(), static_cast<size_t>(n));
}

void WindowBase::SetStatusBarText(int id, const std::u16string& text) {
    SendMessageW(Control(id), SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(wz(text)));
}

unique_hfont WindowBase::CreateUiFont(const wchar_t* face, int points, bool bold) {
    // The screen's vertical DPI turns points into pixels: 9 points at 96 dpi give MulDiv(9, 96,
    // 72) = 12, and the negative sign makes that the character height rather than the cell height.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return unique_hfont(CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, face));
}

void WindowBase::SetBackground(std::optional<COLORREF> colour) {
    // reset deletes the previous brush; nullopt falls back to the system button-face colour.
    brush_.reset(colour ? CreateSolidBrush(*colour) : nullptr);
    // colour_ is read only while a brush exists (see Background).
    colour_ = colour.value_or(0);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

COLORREF WindowBase::Background() const { return brush_ ? colour_ : GetSysColor(COLOR_BTNFACE); }

void WindowBase::EnableTimer(UINT id, UINT interval_ms, bool enabled) {
    // operator[] adds a false entry for an unknown id, so disabling a timer that never started
    // does nothing.
    bool& on = timers_[id];
    if (on == enabled) return;
    if (enabled) {
        // On failure `on` stays false, so a later call tries again.
        if (!SetTimer(hwnd_, id, interval_ms, nullptr)) throw Error("Not enough timers available");
    } else {
        KillTimer(hwnd_, id);
    }
    on = enabled;
}

bool WindowBase::TimerEnabled(UINT id) const {
    const auto it = timers_.find(id);
    return it != timers_.end() && it->second;
}

int WindowBase::ShowModal() {
    // Only a created, hidden and enabled window can be made modal, because RunModalLoop shows the
    // window itself.
    if (!hwnd_ || IsWindowVisible(hwnd_) || !IsWindowEnabled(hwnd_)) throw Error("Cannot make a visible window modal");
    modal_ = true;
    // modal_ is reset however the loop ends, also when OnCloseModal throws.
    scope_exit not_modal([this] { modal_ = false; });
    // OnShow runs with no result left over from an earlier showing.
    modal_result_ = mrNone;
    OnShow();
    // The loop watches modal_result_ by reference, so a button handler or WM_CLOSE ends it by
    // setting the field.
    return RunModalLoop(hwnd_, modal_result_, [this] { OnCloseModal(); });
}

void WindowBase::Post(std::function<void()> action) {
    // The action goes on the heap so its pointer can travel in lParam. Ownership passes to the
    // message only when posting succeeds; otherwise unique_ptr frees it here.
    auto heap = std::make_unique<std::function<void()>>(std::move(action));
    const HWND target = hwnd_;
    // With no window, the action is dropped without running.
    if (target && PostMessageW(target, kRunAction, 0, reinterpret_cast<LPARAM>(heap.get()))) heap.release();
}

void WindowBase::DropPostedActions() {
    MSG msg;
    // Actions still queued for this window are freed without running. This is called at
    // WM_NCDESTROY, after which nothing else would delete them.
    while (PeekMessageW(&msg, hwnd_, kRunAction, kRunAction, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(msg.lParam);
}

// Acts as if the button had sent BN_CLICKED, without sending a message.
void WindowBase::ClickButton(int id, HWND button) { OnCommand(id, BN_CLICKED, button); }

bool WindowBase::OnDialogKey(WPARAM key) {
    int id = 0;
    HWND button = nullptr;
    if (key == VK_ESCAPE) {
        // With no cancel button, cancel_id_ is still 0, so Esc is not handled.
        id = cancel_id_;
    } else if (key == VK_RETURN) {
        const HWND focus = GetFocus();
        // A focused button may also sit on a page inside the window.
        const bool focused_button =
            focus && IsChild(hwnd_, focus) &&
            (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
        id = focused_button ? GetDlgCtrlID(focus) : default_id_;
        if (focused_button) button = focus;
    }
    // Tab and any other key reach this point with id 0 and return false, so normal dispatch
    // handles them.
    if (!button && id) button = Control(id);
    // A hidden or disabled target declines the key and leaves it to normal dispatch.
    if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return false;
    ClickButton(id, button);
    return true;
}

void WindowBase::FocusFirstControl() {
    const HWND focus = GetFocus();
    // Focus that is already inside the window is kept, so reactivation does not move it.
    if (focus && (focus == hwnd_ || IsChild(hwnd_, focus))) return;
    // Walks the children in sibling z-order from the top; the first visible, enabled tab stop
    // takes the focus.
    for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
        if ((style & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c)) {
            SetFocus(c);
            return;
        }
    }
    // With no tab stop, the window itself takes the focus so keys still reach it.
    SetFocus(hwnd_);
}

LRESULT WindowBase::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Registered message ids are not constants, so this test sits before the switch.
    if (msg == DialogKeyMessage()) return OnDialogKey(wp) ? 1 : 0;
    switch (msg) {
    case WM_TIMER:
        // A WM_TIMER already queued when its timer was disabled is ignored.
        if (TimerEnabled(static_cast<UINT>(wp))) OnTimer(static_cast<UINT>(wp));
        return 0;
    // The low word is the control id, the high word the notification code, and lp the control's
    // handle.
    case WM_COMMAND: OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        // EndPaint runs even when OnPaint throws, so the update region is still validated.
        scope_exit end([&] { EndPaint(hwnd_, &ps); });
        RECT client;
        GetClientRect(hwnd_, &client);
        OnPaint(dc, client);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd_, &client);
        FillRect(reinterpret_cast<HDC>(wp), &client, brush_ ? brush_.get() : GetSysColorBrush(COLOR_BTNFACE));
        // Returning non-zero marks the background as erased.
        return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkColor(dc, Background());
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // The returned brush paints the backgrounds of statics and buttons so they match the
        // window's colour.
        return reinterpret_cast<LRESULT>(brush_ ? brush_.get() : GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        // Only the bevel lines are owner-drawn statics; any other item goes to DefWindowProcW.
        if (item.CtlType != ODT_STATIC) break;
        // A lowered line along the top edge.
        RECT r = item.rcItem;
        FillRect(item.hDC, &r, brush_ ? brush_.get() : GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(item.hDC, &r, EDGE_ETCHED, BF_TOP);
        return TRUE;
    }
    case WM_SIZE:
        // lp holds the new client width in the low word and the height in the high word; a height
        // of 300 with a 20-pixel bar puts the bar at y 280.
        if (status_id_)
            SetWindowPos(Control(status_id_), nullptr, 0, HIWORD(lp) - status_height_, LOWORD(lp), status_height_,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        OnSize(LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_ACTIVATE:
        // Applies only when the window is activated and is not minimised, which a non-zero high
        // word would signal. Returning 0 keeps DefWindowProcW from setting the focus itself.
        if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) {
            FocusFirstControl();
            return 0;
        }
        break;
    case WM_CLOSE:
        // While modal, the close box only requests cancel, and the loop then hides the window
        // rather than destroying it. Outside modal mode, DefWindowProcW destroys the window.
        if (modal_) {
            modal_result_ = mrCancel;
            return 0;
        }
        break;
    case kRunAction: {
        // The pointer is wrapped in a unique_ptr first, so the action is freed even when it
        // throws.
        std::unique_ptr<std::function<void()>> action(reinterpret_cast<std::function<void()>*>(lp));
        if (action && *action) (*action)();
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK WindowBase::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        // WM_NCCREATE is the first message that brings lpCreateParams. Messages sent before it,
        // such as WM_GETMINMAXINFO, find no object and go to DefWindowProcW.
        auto* self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    WindowBase* self = FromHandle(hwnd);
    // Covers messages that arrive before binding or after unbinding.
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        // This is the window's last message. Queued actions are freed and the object is unbound;
        // the timers end with the window, so their map is cleared too.
        self->DropPostedActions();
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->timers_.clear();
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    try {
        return self->WndProc(msg, wp, lp);
    } catch (...) {
        ReportCurrentError(self->error_language_);
    }
    return 0;
}

}  // namespace brenvik::win
