// The authorization window as a real Win32 window under Wine: its layout, the ways its modal
// wait ends, the close notification, and hide and close asked for from another thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cloud/client/service_client.h"
#include "common/wide_win.h"
#include "window_script.h"

namespace brenvik {
namespace {

using win::u16;

// An address no browser is started for: the test prefix's browser does nothing.
constexpr char16_t kAddress[] = u"https://127.0.0.1:9/oauth2/authorization?client_id=x";

class Client : public TFlowClient {
public:
    // FOAuthForm is set while the authorization window exists and cleared once it has closed.
    bool HasForm() const { return FOAuthForm != nullptr; }
};

std::u16string Text(HWND w) {
    wchar_t buf[256] = {};
    GetWindowTextW(w, buf, 256);
    return u16(buf);
}

// Finds a top-level window by class and caption on any thread; nullptr when none exists.
HWND FindAuthWindow() { return FindWindowW(L"BrenvikWindow", L"Authorize"); }

class OAuthForm : public ::testing::Test {
protected:
    void SetUp() override {
        // The shell's "open" starts the prefix's browser; here it must be one that does nothing.
        HKEY key;
        // If the key cannot be created, the setting is skipped and the test runs with the prefix's
        // existing browser.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            const wchar_t value[] = L"/bin/true";
            // sizeof value includes the terminating null, which a REG_SZ value is stored with.
            RegSetValueExW(key, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
            RegCloseKey(key);
        }
        // Counts close notifications and checks that each comes from this client.
        client.SetOnAuthFormClose([this](TServiceClient* sender) {
            ++notified;
            EXPECT_EQ(sender, &client);
        });
    }
    // Shows the window and runs `steps` inside its modal wait; false if it did not return.
    void Show(Script& script) {
        bool called = false;
        // Blocks until the window closes; the script's steps run inside this call.
        client.ShowOAuthForm(
            kAddress,
            [&](TComponent*, TWebBrowser*, const std::u16string&, int32_t, const std::u16string&, const std::string&,
                const std::u16string&, bool&) { called = true; },
            [&](TComponent*, TWebBrowser*, const std::u16string&) { called = true; });
        // After the return, every step has run, no handler was called, and both the form and its
        // window are gone.
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(called);  // the window has no browser to call them
        EXPECT_FALSE(client.HasForm());
        EXPECT_EQ(FindAuthWindow(), nullptr);
    }
    Client client;
    int notified = 0;
    HWND window = nullptr;
};

TEST_F(OAuthForm, LayoutAndAbort) {
    // The window does not exist until ShowOAuthForm creates it, so the first step looks for it and
    // then binds the script to it.
    Script script(nullptr);
    script
        .Then([&] {
            window = FindAuthWindow();
            if (!window || !IsWindowVisible(window)) return false;
            script.SetWindow(window);
            EXPECT_TRUE(client.HasForm());
            RECT r;
            GetWindowRect(window, &r);
            EXPECT_EQ(r.right - r.left, 250);
            EXPECT_EQ(r.bottom - r.top, 150);
            // Centred on the screen: with a 1024-pixel-wide screen, left = (1024 - 250) / 2 = 387.
            EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 250) / 2);
            EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 150) / 2);
            const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
            EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
            EXPECT_FALSE(style & WS_THICKFRAME);
            EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
            struct Part {
                const char16_t* text;
                int x, y, w;
                bool centred;
            } parts[] = {{u"PolarFlow\r\nOAuth Authorization", 10, 5, 230, true},
                         {u"External browser will be openend...", 10, 55, 230, true},
                         {u"Abort", 85, 85, 80, false}};
            // Children are visited in z-order, so the table lists them in that order.
            HWND child = GetWindow(window, GW_CHILD);
            for (const Part& p : parts) {
                SCOPED_TRACE(reinterpret_cast<const char*>(p.text));
                // Stops at the first missing child instead of reading past the end.
                if (!child) {
                    ADD_FAILURE() << "missing control";
                    break;
                }
                RECT c;
                GetWindowRect(child, &c);
                MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&c), 2);
                EXPECT_EQ(Text(child), p.text);
                EXPECT_EQ(c.left, p.x);
                EXPECT_EQ(c.top, p.y);
                EXPECT_EQ(c.right - c.left, p.w);
                // Labels must be centred statics; the button instead must be 25 pixels high.
                if (p.centred) EXPECT_EQ(GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
                else EXPECT_EQ(c.bottom - c.top, 25);
                child = GetWindow(child, GW_HWNDNEXT);
            }
            return true;
        })
        .Then([&] {
            // Control id 3 is the Abort button; the posted WM_COMMAND is what a click on it would
            // send.
            const HWND abort = GetDlgItem(window, 3);
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), reinterpret_cast<LPARAM>(abort));
            return true;
        });
    Show(script);
    // Abort closes the window and notifies exactly once.
    EXPECT_EQ(notified, 1);
}

// A German host's sign-in: the window's texts are German, the caption the one the sign-in's
// windows are found by.
TEST_F(OAuthForm, TextsFollowTheHostsLanguage) {
    client.AuthFormSettings().language = Language::german;
    std::vector<std::u16string> texts;
    Script script(nullptr);
    script
        .Then([&] {
            window = FindAuthWindow();
            if (!window || !IsWindowVisible(window)) return false;
            script.SetWindow(window);
            // Collects every child's text in z-order for one comparison after the show.
            for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                texts.push_back(Text(child));
            return true;
        })
        .Then([&] {
            // Closing ends the modal wait, so Show returns.
            PostMessageW(window, WM_CLOSE, 0, 0);
            return true;
        });
    Show(script);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"PolarFlow\r\nOAuth-Anmeldung",
                                                  u"Der externe Browser wird ge\u00f6ffnet...", u"Abbruch"}));
}

TEST_F(OAuthForm, CloseBoxEndsTheWaitAndNotifiesOnce) {
    Script script(nullptr);
    script.Then([&] {
        window = FindAuthWindow();
        if (!window || !IsWindowVisible(window)) return false;
        script.SetWindow(window);
        // The close box is sent as WM_CLOSE and must end the wait with a single notification.
        PostMessageW(window, WM_CLOSE, 0, 0);
        return true;
    });
    Show(script);
    EXPECT_EQ(notified, 1);
}

TEST_F(OAuthForm, HideAndCloseFromAnotherThreadTakeEffectOnTheWindowsThread) {
    Script script(nullptr);
    int waits = 0;
    script
        .Then([&] {
            window = FindAuthWindow();
            if (!window || !IsWindowVisible(window)) return false;
            script.SetWindow(window);
            // join blocks the window's thread, so HideOAuthForm must return without that thread
            // handling anything; the hide takes effect in a later step.
            std::thread([this] { client.HideOAuthForm(); }).join();
            return true;
        })
        .Then([&] {
            // Hidden, and still waiting.
            if (IsWindowVisible(window)) return false;
            // After the window is hidden, it must still exist with the form held for six further
            // calls, so the wait has not ended.
            return ++waits > 5 && IsWindow(window) && client.HasForm();
        })
        .Then([&] {
            // Closing from another thread also ends the wait, and the notification comes only
            // once.
            std::thread([this] { client.CloseOAuthForm(); }).join();
            return true;
        });
    Show(script);
    EXPECT_EQ(notified, 1);
}

// With no window, hide and close do nothing on either thread and send no notification.
TEST_F(OAuthForm, HideAndCloseWithoutAWindowDoNothing) {
    client.HideOAuthForm();
    client.CloseOAuthForm();
    std::thread([this] {
        client.HideOAuthForm();
        client.CloseOAuthForm();
    }).join();
    EXPECT_FALSE(client.HasForm());
    EXPECT_EQ(notified, 0);
}

}  // namespace
}  // namespace brenvik
