#include "automation_win.h"

#include <commctrl.h>

#include <algorithm>
#include <initializer_list>

namespace host {
namespace {

constexpr UINT kTickMs = 50;
// After the timeout the run gets this long to close before the process is ended.
constexpr DWORD kGraceMs = 15000;
constexpr DWORD kCancelRetryMs = 3000;
// Wine hands painted pixels to the X server a little after painting; a capture waits that long.
constexpr DWORD kSettleMs = 700;

Automation* g_active = nullptr;

std::wstring ClassOf(HWND hwnd) {
    wchar_t buf[256] = {};
    GetClassNameW(hwnd, buf, 255);
    return buf;
}

std::wstring TextOf(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    if (n <= 0) return {};
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, s.data(), n + 1);
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

bool ClassIs(HWND hwnd, const wchar_t* name) { return lstrcmpiW(ClassOf(hwnd).c_str(), name) == 0; }

// "position/high", or "position/low..high" when the range does not start at 0.
std::wstring ProgressText(HWND bar) {
    PBRANGE range{};
    SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const LRESULT pos = SendMessageW(bar, PBM_GETPOS, 0, 0);
    std::wstring text = std::to_wstring(static_cast<int>(pos)) + L"/";
    if (range.iLow != 0) text += std::to_wstring(range.iLow) + L"..";
    return text + std::to_wstring(range.iHigh);
}

bool MovesProgress(UINT message) {
    switch (message) {
    case PBM_SETPOS:
    case PBM_DELTAPOS:
    case PBM_STEPIT:
    case PBM_SETRANGE:
    case PBM_SETRANGE32: return true;
    default: return false;
    }
}

std::wstring StatusText(HWND bar) {
    // Simple mode keeps its own text; part 0 answers it in simple mode as well.
    for (WPARAM part : {WPARAM{0}, WPARAM{SB_SIMPLEID}}) {
        const LRESULT len = SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0);
        const int n = LOWORD(len);
        if (n <= 0) continue;
        std::wstring s(static_cast<size_t>(n) + 1, L'\0');
        SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(s.data()));
        s.resize(wcsnlen(s.c_str(), s.size()));
        if (!s.empty()) return s;
    }
    return {};
}

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> ThreadWindows() {
    std::vector<HWND> out;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&out));
    return out;
}

std::vector<HWND> Children(HWND top) {
    std::vector<HWND> out;
    EnumChildWindows(top, CollectWindow, reinterpret_cast<LPARAM>(&out));
    return out;
}

// A system message box: a dialog holding only texts, its icon and push buttons.
bool IsMessageBox(HWND hwnd) {
    if (!ClassIs(hwnd, L"#32770")) return false;
    bool has_button = false;
    for (HWND c : Children(hwnd)) {
        if (ClassIs(c, L"Button"))
            has_button = true;
        else if (!ClassIs(c, L"Static"))
            return false;
    }
    return has_button;
}

// What a user's click does: the parent hears BN_CLICKED from the button. Posted, so the
// plug-in handles it in its own loop and not inside this timer tick.
void PostClick(HWND button) {
    // A check box changes its state as a user's click would, and then tells its parent.
    const LONG_PTR type = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE) {
        PostMessageW(button, BM_CLICK, 0, 0);
        return;
    }
    const HWND parent = GetParent(button);
    const int id = GetDlgCtrlID(button);
    PostMessageW(parent ? parent : button, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

bool Visible(HWND hwnd) { return IsWindowVisible(hwnd) != FALSE; }

std::wstring Join(std::initializer_list<long> values) {
    std::wstring out;
    for (long v : values) out += (out.empty() ? L"" : L",") + std::to_wstring(v);
    return out;
}

// "caption @ left,top,right,bottom client width,height at x,y", in screen pixels.
std::wstring WindowGeometry(HWND top) {
    RECT r{}, client{};
    GetWindowRect(top, &r);
    GetClientRect(top, &client);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    return TextOf(top) + L" @ " + Join({r.left, r.top, r.right, r.bottom}) + L" client " +
           Join({client.right, client.bottom}) + L" at " + Join({origin.x, origin.y});
}

// "id class x,y,width,height" in the client coordinates of its top-level window.
std::wstring ControlGeometry(HWND top, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
    return std::to_wstring(GetDlgCtrlID(control)) + L" " + ClassOf(control) + L" " +
           Join({r.left, r.top, r.right - r.left, r.bottom - r.top});
}

// Replaces the field's text key by key, so the field's own filter sees every character.
void TypeInto(HWND field, const std::wstring& text) {
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, WM_CHAR, VK_BACK, 1);
    for (wchar_t c : text) SendMessageW(field, WM_CHAR, c, 1);
}

void DoubleClick(HWND field) {
    const LPARAM at = MAKELPARAM(4, 4);
    PostMessageW(field, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(field, WM_LBUTTONUP, 0, at);
    PostMessageW(field, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(field, WM_LBUTTONUP, 0, at);
}

}  // namespace

Automation::Automation(Transcript& transcript, const Options& options, HWND host)
    : transcript_(transcript), options_(options), host_(host), started_(GetTickCount()) {
    g_active = this;
    timer_ = SetTimer(nullptr, 0, kTickMs, OnTimer);
    before_hook_ = SetWindowsHookExW(WH_CALLWNDPROC, BeforeSentMessage, nullptr, GetCurrentThreadId());
    after_hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterSentMessage, nullptr, GetCurrentThreadId());
}

Automation::~Automation() {
    if (after_hook_) UnhookWindowsHookEx(after_hook_);
    if (before_hook_) UnhookWindowsHookEx(before_hook_);
    if (timer_) KillTimer(nullptr, timer_);
    if (g_active == this) g_active = nullptr;
}

void CALLBACK Automation::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    // Nothing may escape into the plug-in's message loop.
    try {
        if (g_active) g_active->Tick();
    } catch (...) {
    }
}

namespace {

// Reports the bar's state when `message` moves a visible progress bar of the thread.
void ProgressMessage(Automation* automation, HWND hwnd, UINT message) {
    // Nothing may escape into the plug-in's SendMessage.
    try {
        if (automation && MovesProgress(message) && ClassIs(hwnd, PROGRESS_CLASSW) && Visible(hwnd))
            automation->ReportProgress(hwnd);
    } catch (...) {
    }
}

}  // namespace

LRESULT CALLBACK Automation::BeforeSentMessage(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lp);
        ProgressMessage(g_active, sent->hwnd, sent->message);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK Automation::AfterSentMessage(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lp);
        ProgressMessage(g_active, sent->hwnd, sent->message);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

void Automation::Tick() {
    if (in_tick_) return;
    in_tick_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{in_tick_};
    ++tick_count_;

    std::vector<HWND> windows = ThreadWindows();
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](HWND w) { return !Visible(w); }), windows.end());

    if (transcript_.ReadyDue()) MakeReady(windows);
    Observe(windows);

    // From the moment the ready text shows, clicks wait for the outside capture to finish.
    const bool holding = transcript_.ReadySeen() && !options_.go_file.empty() && !go_;
    if (holding && transcript_.ReadyWritten() &&
        GetFileAttributesW(options_.go_file.c_str()) != INVALID_FILE_ATTRIBUTES) {
        go_ = true;
        transcript_.Emit(L"go", options_.go_file);
    }
    if (!holding || go_) {
        for (const auto& [index, rule] : transcript_.ArmedActions()) {
            if (Act(rule, windows)) transcript_.MarkDone(index);
        }
    }
    HandleTimeout(windows);
}

void Automation::Observe(const std::vector<HWND>& windows) {
    tracker_.BeginPass();
    std::map<HWND, std::wstring> shown;
    for (HWND w : windows) {
        if (IsMessageBox(w)) {
            ObserveMessageBox(w);
            continue;
        }
        shown[w] = TextOf(w);
        ReportIfChanged(w, L"window", shown[w]);
        ObserveChildren(w);
    }
    tracker_.EndPass();
    for (const auto& [w, caption] : shown_)
        if (!shown.count(w)) transcript_.Emit(L"closed", caption);
    shown_ = std::move(shown);
    for (auto it = boxes_seen_.begin(); it != boxes_seen_.end();) {
        if (IsWindow(*it))
            ++it;
        else
            it = boxes_seen_.erase(it);
    }
}

void Automation::ObserveMessageBox(HWND box) {
    const bool first = boxes_seen_.insert(box).second;
    // Dismissed once; asked again now and then if it is still there.
    if (!first && tick_count_ % 20 != 0) return;
    std::wstring text;
    HWND button = nullptr;
    for (HWND c : Children(box)) {
        if (ClassIs(c, L"Static") && text.empty()) text = TextOf(c);
        if (ClassIs(c, L"Button") && !button) button = c;
    }
    if (first) transcript_.Emit(L"msgbox", TextOf(box) + L" | " + text);
    if (button) PostClick(button);
}

void Automation::ObserveChildren(HWND top) {
    if (options_.geometry && top != host_) ReportIfChanged(top, L"geometry", WindowGeometry(top));
    for (HWND c : Children(top)) {
        if (!Visible(c)) continue;
        const std::wstring cls = ClassOf(c);
        if (lstrcmpiW(cls.c_str(), STATUSCLASSNAMEW) == 0) {
            ReportIfChanged(c, L"status", StatusText(c));
        } else if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
            ReportIfChanged(c, L"label", TextOf(c));
        } else if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
            ReportIfChanged(c, L"button", TextOf(c));
            ReportState(c, L"checked", SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED);
            ReportState(c, L"disabled", !IsWindowEnabled(c));
        } else if (lstrcmpiW(cls.c_str(), L"Edit") == 0) {
            ReportIfChanged(c, L"edit", TextOf(c));
            ReportState(c, L"disabled", !IsWindowEnabled(c));
        } else if (lstrcmpiW(cls.c_str(), PROGRESS_CLASSW) == 0) {
            // The state a bar shows when it comes into view; its moves are reported as made.
            ReportProgress(c);
        }
        if (options_.geometry && top != host_) ReportIfChanged(c, L"geometry", ControlGeometry(top, c));
    }
}

void Automation::ReportState(HWND control, const wchar_t* kind, bool on) {
    // "kind: caption" when the state comes on; its going off is remembered, not reported.
    const std::wstring text = on ? TextOf(control) : L"";
    if (tracker_.Changed({reinterpret_cast<std::uintptr_t>(control), kind}, text) && on) transcript_.Emit(kind, text);
}

void Automation::ReportProgress(HWND bar) { ReportIfChanged(bar, L"progress", ProgressText(bar)); }

bool Automation::Act(const ClickRule& rule, const std::vector<HWND>& windows) {
    switch (rule.kind) {
    case ActionKind::click: return Click(rule.button, windows);
    case ActionKind::type:
    case ActionKind::dblclick: {
        const HWND field = EditableField(windows);
        if (!field) return false;
        if (rule.kind == ActionKind::type) {
            transcript_.Emit(L"type", rule.button);
            TypeInto(field, rule.button);
        } else {
            transcript_.Emit(L"dblclick", TextOf(field));
            DoubleClick(field);
        }
        return true;
    }
    case ActionKind::key: {
        const HWND target = GetFocus();
        if (!target || GetAncestor(target, GA_ROOT) == host_) return false;
        const WPARAM vk = rule.button == L"enter" ? VK_RETURN : rule.button == L"escape" ? VK_ESCAPE : VK_TAB;
        transcript_.Emit(L"key", rule.button);
        // Through the plug-in's own loop, as a key the user pressed.
        PostMessageW(target, WM_KEYDOWN, vk, 1);
        PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
        return true;
    }
    case ActionKind::close:
        for (HWND w : windows) {
            if (w == host_ || IsMessageBox(w)) continue;
            transcript_.Emit(L"close", TextOf(w));
            PostMessageW(w, WM_CLOSE, 0, 0);
            return true;
        }
        return false;
    }
    return false;
}

HWND Automation::EditableField(const std::vector<HWND>& windows) const {
    for (HWND w : windows) {
        if (w == host_ || IsMessageBox(w)) continue;
        for (HWND c : Children(w)) {
            const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
            if (Visible(c) && IsWindowEnabled(c) && ClassIs(c, L"Edit") && !(style & ES_READONLY)) return c;
        }
    }
    return nullptr;
}

void Automation::ReportIfChanged(HWND hwnd, const wchar_t* kind, const std::wstring& text) {
    // Controls without text (pictures, bevels) say nothing; top-level windows are always named.
    if (text.empty() && lstrcmpW(kind, L"window") != 0) return;
    if (tracker_.Changed({reinterpret_cast<std::uintptr_t>(hwnd), kind}, text)) {
        transcript_.Emit(kind, text);
    }
}

bool Automation::Click(const std::wstring& caption, const std::vector<HWND>& windows) {
    for (HWND w : windows) {
        // A window disabled by another one's modal show takes no clicks from a user either.
        if (!IsWindowEnabled(w)) continue;
        for (HWND c : Children(w)) {
            // A button, or a label that takes clicks (a link).
            const bool clickable =
                ClassIs(c, L"Button") || (ClassIs(c, L"Static") && (GetWindowLongPtrW(c, GWL_STYLE) & SS_NOTIFY));
            if (!Visible(c) || !IsWindowEnabled(c) || !clickable) continue;
            if (StripMnemonic(TextOf(c)) != caption) continue;
            transcript_.Emit(L"click", caption);
            PostClick(c);
            return true;
        }
    }
    return false;
}

void Automation::HandleTimeout(const std::vector<HWND>& windows) {
    const DWORD elapsed = GetTickCount() - started_;
    const DWORD limit = static_cast<DWORD>(options_.timeout_s * 1000);
    if (elapsed < limit) return;
    if (!timed_out_) {
        timed_out_ = true;
        transcript_.Emit(L"timeout", std::to_wstring(static_cast<int>(options_.timeout_s)) + L" s");
    } else if (elapsed - limit >= kGraceMs) {
        transcript_.Emit(L"timeout", L"exit");
        ExitProcess(124);
    } else if (GetTickCount() - last_cancel_ < kCancelRetryMs) {
        return;
    }
    last_cancel_ = GetTickCount();
    for (const wchar_t* cancel : {L"Abort", L"Abbruch", L"Cancel"}) {
        if (Click(cancel, windows)) return;
    }
    for (HWND w : windows) {
        if (w != host_) PostMessageW(w, WM_CLOSE, 0, 0);
    }
}

void Automation::MakeReady(const std::vector<HWND>& windows) {
    // Everything on screen is painted, and has had time to reach the display, before an
    // outside capture is invited.
    if (ready_since_ == 0) {
        ready_since_ = GetTickCount() | 1;
        for (HWND w : windows) {
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        }
        GdiFlush();
        return;
    }
    if (GetTickCount() - ready_since_ < kSettleMs) return;
    transcript_.MarkReadyWritten();
    transcript_.Emit(L"ready", options_.ready_when);
}

}  // namespace host
