// The import window as a real Win32 window under Wine: layout, colours, captions, centring
// and the modal show with its close handling.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/error.h"
#include "import/sign_in/callback_listener.h"
#include "import/run/import_run.h"
#include "import/window/import_window_ids.h"
#include "import/window/import_window_win.h"
#include "import/window/modal_fix_win.h"
#include "win/application_win.h"
#include "common/modal_result.h"
#include "common/wide_win.h"
#include "window_script.h"

namespace brenvik {
namespace {

namespace id = import_ids;
using win::u16;

// What the driver would hand the window; each test sets the paths it needs.
ImportWindowArgs g_args;

// The sign-in without a browser or a port: its authorization window returns at once (or runs
// `on_show`), its listener is a stand-in.
class QuietClient : public TFlowClient {
public:
    explicit QuietClient(std::function<void()> on_show) : on_show_(std::move(on_show)) {}
    // Ignores the address and both navigation handlers and returns at once, so the sign-in never
    // opens a window. An empty on_show does nothing. An exception from on_show leaves this call,
    // which the error test uses to make the window's sign-in step fail.
    void ShowOAuthForm(const std::u16string&, const TBeforeNavigateEvent&, const TNavigateCompleteEvent&) override {
        if (on_show_) on_show_();
    }

private:
    std::function<void()> on_show_;
};

// Gives the sign-in a listener whose Deactivate has nothing to release.
class QuietListener : public ImportListener {
public:
    void Deactivate() override {}
};

// Takes the arguments by value and replaces both factories. Each client the window makes gets its
// own QuietClient holding a copy of on_show. The listener factory ignores the port and the handler
// it is given.
ImportWindowArgs WithoutBrowser(ImportWindowArgs args, std::function<void()> on_show = {}) {
    args.MakeClient = [on_show] { return std::make_unique<QuietClient>(on_show); };
    args.StartListener = [](uint16_t, ListenerHandler) { return std::make_unique<QuietListener>(); };
    return args;
}

// Copies at most 511 characters plus the terminator, so a longer text comes back cut.
std::u16string Text(HWND w) {
    wchar_t buf[512] = {};
    GetWindowTextW(w, buf, 512);
    return u16(buf);
}

// Reads the text of the status bar's part 0 into a zeroed buffer.
std::u16string StatusText(HWND bar) {
    wchar_t buf[512] = {};
    SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buf));
    return u16(buf);
}

// Reads the key from the section named by g_args.UserName in g_args.PluginIniFile. The default
// "<missing>" comes back when the key or the file is absent, so an empty result proves the key was
// written with an empty value.
std::u16string IniValue(const std::u16string& key) {
    wchar_t buf[512] = {};
    GetPrivateProfileStringW(win::wz(g_args.UserName), win::wz(key), L"<missing>", buf, 512,
                             win::wz(g_args.PluginIniFile));
    return u16(buf);
}

std::wstring ClassOf(HWND w) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return cls;
}

// Callback for EnumThreadWindows that skips windows that are hidden or not of the system dialog
// class "#32770". It stores the first match and returns FALSE to stop the enumeration.
BOOL CALLBACK KeepMessageBox(HWND w, LPARAM p) {
    if (ClassOf(w) != L"#32770" || !IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
}

// Searches only the calling thread's top-level windows and returns nullptr when no visible dialog
// is found.
HWND FindMessageBox() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), KeepMessageBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Appends the text of every Static child in enumeration order and returns TRUE so the enumeration
// continues.
BOOL CALLBACK AppendStaticText(HWND w, LPARAM p) {
    if (ClassOf(w) == L"Static") *reinterpret_cast<std::u16string*>(p) += Text(w);
    return TRUE;
}

std::u16string MessageBoxText(HWND box) {
    std::u16string all;
    EnumChildWindows(box, AppendStaticText, reinterpret_cast<LPARAM>(&all));
    return all;
}

class ImportWindow : public ::testing::Test {
protected:
    // Each test starts from a fresh folder under the temp path, with the ini deleted so no token
    // is stored, and a visible host window bound as the application.
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir_ = u16(temp) + u"brenvik_window_test";
        CreateDirectoryW(win::wz(dir_), nullptr);
        g_args.PluginIniFile = dir_ + u"\\plugin.ini";
        g_args.UserName = u"Tester";
        DeleteFileW(win::wz(g_args.PluginIniFile));
        host_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 600, 400, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_NE(host_, nullptr);
        win::BindApplication(host_);
    }
    void TearDown() override {
        // Unbinds the host before destroying it, so no later call reaches a destroyed window
        // through the application handle.
        win::BindApplication(nullptr);
        DestroyWindow(host_);
        DeleteFileW(win::wz(g_args.PluginIniFile));
        // RemoveDirectoryW only succeeds once the folder is empty, which is why the ini is deleted
        // first.
        RemoveDirectoryW(win::wz(dir_));
    }
    // GetDlgItem looks the control up by its id among the window's children and gives nullptr when
    // there is none; the tests assert on that.
    HWND Ctl(const ZEZAZovi& w, int control) const { return GetDlgItem(w.Handle(), control); }

    std::u16string dir_;
    HWND host_ = nullptr;
};

TEST_F(ImportWindow, LayoutStylesAndCaptions) {
    // After SetUp, ApplicationHandle returns the host, which is why the owner is expected to be
    // host_ below.
    ZEZAZovi w(win::ApplicationHandle(), g_args);
    const HWND h = w.Handle();
    RECT client;
    GetClientRect(h, &client);
    // The client area is 329 by 188 pixels, which matches the right and bottom edges of pnlHead
    // and stBar in the table.
    EXPECT_EQ(client.right, 329);
    EXPECT_EQ(client.bottom, 188);
    const LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindow(h, GW_OWNER), host_);
    EXPECT_EQ(Text(h), u"PolarFlow Cloud Import");

    struct Expected {
        int control;
        RECT rect;  // left, top, right, bottom in client coordinates
        bool visible;
        std::u16string text;
    };
    const Expected controls[] = {
        {id::pnlHead, {0, 0, 329, 68}, true, u""},
        {id::lblOptions, {10, 74, 61, 87}, true, u"Protocoll"},
        {id::Bevel1, {10, 89, 216, 94}, true, u""},
        {id::lblProt, {15, 113, 215, 126}, true, u""},
        {id::btnUpload, {229, 89, 319, 114}, false, u"Upload"},
        {id::btnAbort, {230, 125, 320, 150}, true, u"Abort"},
        {id::prgBar, {15, 131, 215, 148}, true, u""},
        {id::chkPrivat, {15, 154, 192, 171}, false, u"Privat activity "},
        {id::Button1, {230, 156, 318, 181}, false, u"Button1"},
        {id::stBar, {0, 169, 329, 188}, true, u""},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control);
        const HWND ctl = Ctl(w, c.control);
        ASSERT_NE(ctl, nullptr);
        RECT r;
        GetWindowRect(ctl, &r);
        // Converts the screen rectangle to the window's client coordinates; the RECT is passed as
        // two POINTs.
        MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        // Checks the WS_VISIBLE style bit because IsWindowVisible also depends on whether the
        // window itself is shown, unlike the control's own style.
        EXPECT_EQ((GetWindowLongPtrW(ctl, GWL_STYLE) & WS_VISIBLE) != 0, c.visible);
        EXPECT_EQ(Text(ctl), c.text);
    }
    EXPECT_EQ(ClassOf(Ctl(w, id::stBar)), STATUSCLASSNAMEW);
    EXPECT_TRUE(GetWindowLongPtrW(Ctl(w, id::lblProt), GWL_STYLE) & SS_ENDELLIPSIS);
}

// Of the three languages, only German translates the captions; French keeps the English ones, and
// the window caption never changes.
TEST_F(ImportWindow, LanguageKeepsOrTranslatesCaptions) {
    const struct {
        TLang lang;
        std::u16string options, abort;
    } cases[] = {{lgEng, u"Protocoll", u"Abort"}, {lgGer, u"Protokoll", u"A&bbruch"}, {lgFre, u"Protocoll", u"Abort"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.lang));
        // A new window for each case, so captions set by an earlier SetupDialog cannot carry over.
        ZEZAZovi w(host_, g_args);
        w.SetupDialog(0, c.lang, TRect{}, u"", 0);
        EXPECT_EQ(Text(Ctl(w, id::lblOptions)), c.options);
        EXPECT_EQ(Text(Ctl(w, id::btnAbort)), c.abort);
        EXPECT_EQ(Text(w.Handle()), u"PolarFlow Cloud Import");
    }
}

// Lets the window erase into a 400 by 300 memory bitmap made compatible with the screen. It
// samples the pixel at (300, 100), which lies inside the 329 by 188 client area.
COLORREF ErasedColour(HWND window) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 400, 300);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const COLORREF c = GetPixel(dc, 300, 100);
    // The old bitmap is selected back before the new one is deleted, because a bitmap still
    // selected into a DC is not freed.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return c;
}

TEST_F(ImportWindow, BackgroundFollowsTheColourMode) {
    ZEZAZovi w(host_, g_args);
    // Before any SetupDialog the background is the system button-face colour.
    EXPECT_EQ(ErasedColour(w.Handle()), GetSysColor(COLOR_BTNFACE));
    const std::pair<uint8_t, COLORREF> cases[] = {
        {0, 0xE4AE88}, {6, GetSysColor(COLOR_BTNFACE)}, {8, 0xFFFFFF}, {17, 0xFFFFFF}, {2, 0x8CC0B1}};
    // All modes run on the same window in turn, so each SetupDialog must replace the colour the
    // previous mode set.
    for (const auto& [mode, colour] : cases) {
        SCOPED_TRACE(int(mode));
        w.SetupDialog(mode, lgEng, TRect{}, u"", 0);
        EXPECT_EQ(ErasedColour(w.Handle()), colour);
    }
}

TEST_F(ImportWindow, ModalShowCentresStartsOnceAndSavesOnEveryClose) {
    struct Case {
        const char* name;
        TRect host;
        std::function<void(HWND window, HWND abort)> end;
        int result;
    };
    const Case cases[] = {
        {"Abort clicked", {100, 50, 1100, 850}, [](HWND, HWND abort) { SendMessageW(abort, BM_CLICK, 0, 0); },
         mrAbort},
        {"Esc pressed", {0, 0, 640, 480}, [](HWND, HWND abort) { PostMessageW(abort, WM_KEYDOWN, VK_ESCAPE, 0); },
         mrAbort},
        {"close box", {500, 400, 520, 410}, [](HWND window, HWND) { PostMessageW(window, WM_CLOSE, 0, 0); },
         mrCancel},
    };
    // The window alone: the browser sign-in has its own tests, here it only shows its first text.
    ZEZAZovi w(host_, WithoutBrowser(g_args));
    // One window is shown three times; first tells the first show from the later ones.
    const HWND h = w.Handle();
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ini is deleted before each case, so the empty values checked after the show prove
        // that this close wrote them.
        DeleteFileW(win::wz(g_args.PluginIniFile));
        w.SetupDialog(8, lgEng, c.host, u"", 0);
        RECT outer;
        GetWindowRect(h, &outer);
        // Outer size including the frame, which is what centring on the host uses.
        const int width = outer.right - outer.left, height = outer.bottom - outer.top;
        // Signed division truncating toward zero, also for a host smaller than the window.
        const int left = c.host.Left + (c.host.Right - c.host.Left - width) / 2;
        // Example: for the 20 by 10 close-box host and a window 345 pixels wide, (20 - 345) / 2
        // gives -162 (truncated from -162.5), so left = 500 - 162 = 338.
        const int top = c.host.Top + (c.host.Bottom - c.host.Top - height) / 2;
        const HWND bar = Ctl(w, id::stBar);
        // On the later shows, a preset status text would be overwritten if the start sequence ran
        // again, so "second show" proves it runs only once.
        if (!first) SendMessageW(bar, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(L"second show"));
        Script script(h);
        script
            .Then([&] {
                RECT r;
                GetWindowRect(h, &r);
                EXPECT_EQ(r.left, left);
                EXPECT_EQ(r.top, top);
                EXPECT_TRUE(IsWindowVisible(h));
                // The host is disabled while the modal show runs and must be enabled again
                // afterwards.
                EXPECT_FALSE(IsWindowEnabled(host_));
                return true;
            })
            .Then([&] {
                // The start timer runs 100 ms after the first show only; without a stored
                // token the sequence waits in the sign-in step.
                static int ticks = 0;
                // Returns false for five calls, so the start timer has had turns to fire before
                // the status text is checked.
                if (++ticks < 6) return false;
                ticks = 0;
                EXPECT_EQ(StatusText(bar), first ? u"Request Token" : u"second show");
                return true;
            })
            .Then([&] {
                // Abort is clicked synchronously with BM_CLICK, while Esc and WM_CLOSE are posted
                // and handled by the modal loop.
                c.end(h, Ctl(w, id::btnAbort));
                return true;
            });
        EXPECT_EQ(w.ShowModal(), c.result);
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(IsWindowVisible(h));
        EXPECT_TRUE(IsWindowEnabled(host_));
        // An empty string rather than "<missing>" means all four keys were written, even though
        // empty, whichever way the show ended.
        EXPECT_EQ(IniValue(u"ATokenProtected"), u"");
        EXPECT_EQ(IniValue(u"ATokenNew"), u"");
        EXPECT_EQ(IniValue(u"UserID"), u"");
        EXPECT_EQ(IniValue(u"MemberID"), u"");
        EXPECT_EQ(w.fCounter, 0);
        first = false;
    }
}

// Each failure is thrown from the sign-in's ShowOAuthForm inside a timer tick. The message box
// must show its text, and the window must stay open until Abort.
TEST_F(ImportWindow, ErrorInATimerTickIsShownAndTheWindowStaysOpen) {
    const struct {
        const char* what;
        TLang lang;
        std::function<void()> fail;
        std::u16string shown;
    } cases[] = {
        {"system error", lgEng, [] { throw Error(u"Port 8889 is in use"); }, u"Port 8889 is in use"},
        {"other standard exception", lgEng, [] { throw std::runtime_error("bad answer"); }, u"bad answer"},
        {"anything else", lgEng, [] { throw 42; }, u"Unknown error"},
        // The plug-in's own message follows the host's language; a system's text stays as it came.
        {"own message, German host", lgGer, [] { throw PortInUseError(8889); },
         u"Port 8889 ist von einem anderen Programm belegt, daher erreicht die Antwort des Browsers die Anmeldung "
         u"nicht. Schlie\u00dfen Sie dieses Programm und versuchen Sie es erneut."},
        {"own message, English host", lgEng, [] { throw PortInUseError(8889); },
         u"Port 8889 is held by another program, so the sign-in cannot receive the browser's answer. Close that "
         u"program and try again."},
        {"system error, German host", lgGer, [] { throw Error(u"Port 8889 is in use"); }, u"Port 8889 is in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // c.fail becomes on_show, so it throws when the window's start sequence reaches the
        // sign-in.
        ZEZAZovi w(host_, WithoutBrowser(g_args, c.fail));
        w.SetupDialog(0, c.lang, TRect{0, 0, 800, 600}, u"", 0);
        std::u16string shown;
        Script script(w.Handle());
        script
            .Then([&] {
                // Returns false until the error's message box exists, then records its static text
                // and closes it with OK.
                const HWND box = FindMessageBox();
                if (!box) return false;
                shown = MessageBoxText(box);
                wchar_t caption[64] = {};
                GetWindowTextW(box, caption, 64);
                EXPECT_EQ(std::wstring(caption), L"Brenvik");
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return true;
            })
            .Then([&] {
                // Waits until the box has gone, then checks that the error left the import window
                // showing before ending it with Abort.
                if (FindMessageBox()) return false;
                EXPECT_TRUE(IsWindowVisible(w.Handle()));
                SendMessageW(Ctl(w, id::btnAbort), BM_CLICK, 0, 0);
                return true;
            });
        EXPECT_EQ(w.ShowModal(), mrAbort);
        // The text is compared only after ShowModal returns, because shown is filled inside the
        // modal loop.
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(ImportWindow, AnIniThatCannotBeWrittenEndsTheModalShowWithTheError) {
    // g_args is global and keeps this path after the test; SetUp sets PluginIniFile again for the
    // next test.
    g_args.PluginIniFile = dir_ + u"\\missing\\plugin.ini";
    // A folder that does not exist, so saving on close cannot create the ini.
    ZEZAZovi w(host_, WithoutBrowser(g_args));
    w.SetupDialog(0, lgEng, TRect{0, 0, 800, 600}, u"", 0);
    Script script(w.Handle());
    script.Then([&] {
        SendMessageW(Ctl(w, id::btnAbort), BM_CLICK, 0, 0);
        return true;
    });
    // The error from the save made after Abort leaves ShowModal as an exception instead of a
    // result.
    EXPECT_THROW(w.ShowModal(), Error);
    // Even when ShowModal throws, the window is hidden and the host enabled again.
    EXPECT_FALSE(IsWindowVisible(w.Handle()));
    EXPECT_TRUE(IsWindowEnabled(host_));
}

TEST(ModalFix, FindsTheSingleEnabledWindowAndRaisesIt) {
    auto make = [](const wchar_t* title) {
        return CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    };
    // Two visible, enabled top-level windows of this thread, with no fixture host.
    const HWND a = make(L"a");
    const HWND b = make(L"b");
    // Two enabled visible windows means no single one, so nullptr.
    EXPECT_EQ(TModalFix::FindSingleWindow(a), nullptr);  // two candidates
    EXPECT_EQ(TModalFix::FindSingleWindow(nullptr), nullptr);
    EnableWindow(b, FALSE);
    // With b disabled, a is the only enabled visible window left.
    EXPECT_EQ(TModalFix::FindSingleWindow(b), a);
    // Puts b above a without activating it, so a is no longer the thread's top window.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(TModalFix::IsTopOfThread(a));
    EXPECT_TRUE(TModalFix::FixModalWindow(b));
    EXPECT_TRUE(TModalFix::IsTopOfThread(a));
    ShowWindow(a, SW_HIDE);
    // A hidden a no longer counts, leaving no candidate.
    EXPECT_EQ(TModalFix::FindSingleWindow(b), nullptr);  // invisible: no candidate
    DestroyWindow(a);
    DestroyWindow(b);
}

}  // namespace
}  // namespace brenvik
