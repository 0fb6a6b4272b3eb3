// The authorization window: a small modal window that tells the user the browser is being
// opened, opens the address there through the shell, and waits for Abort, the close box or
// the caller's CloseOAuthForm.
#include <windows.h>
#include <shellapi.h>

#include <map>
#include <mutex>

#include "cloud/client/service_client.h"
#include "common/modal_result.h"
#include "common/status.h"
#include "common/wide_win.h"
#include "win/window_base_win.h"

namespace brenvik {
namespace {

constexpr int kWidth = 250;
constexpr int kHeight = 150;
constexpr int kLabelId = 1, kLabel2Id = 2, kButtonId = 3;
// Requests from other threads, carried out by the window procedure on the window's thread.
constexpr UINT kHideRequest = WM_APP + 20;
constexpr UINT kCloseRequest = WM_APP + 21;

// The live window of each client, for requests that arrive on another thread: they must not
// touch the client's own pointer, which the window's thread resets.
struct LiveWindows {
    std::mutex lock;
    std::map<const TServiceClient*, std::pair<HWND, DWORD>> windows;  // window, its thread
};
LiveWindows& Live() {
    static LiveWindows live;
    return live;
}

// The platform's default face for windows.
std::wstring DefaultFace() {
    LOGFONTW lf{};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf) && lf.lfFaceName[0]) return lf.lfFaceName;
    return L"MS Shell Dlg";
}

class OAuthWindow final : public TOAuthForm, public win::WindowBase {
public:
    explicit OAuthWindow(TServiceClient& client) : client_(client) {}
    ~OAuthWindow() override {
        std::lock_guard guard(Live().lock);
        Live().windows.erase(&client_);
    }

    void Build(const std::u16string& caption, Language language) {
        // Owned by the active window (the caller's), so it stays above it.
        Create({.parent = GetActiveWindow(),
                .text = caption,
                .style = WS_POPUP | WS_CAPTION | WS_SYSMENU,
                .ex_style = WS_EX_TOOLWINDOW,
                .x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2,
                .y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2,
                .width = kWidth,
                .height = kHeight});
        {
            std::lock_guard guard(Live().lock);
            Live().windows[&client_] = {hwnd(), GetCurrentThreadId()};
        }
        // The white panel fills the client area; the controls sit on it.
        SetBackground(RGB(255, 255, 255));
        RECT outer;
        GetWindowRect(hwnd(), &outer);
        const int W = outer.right - outer.left, H = outer.bottom - outer.top;
        const std::wstring face = DefaultFace();
        big_ = CreateUiFont(face.c_str(), 14, true);
        small_ = CreateUiFont(face.c_str(), 8);
        SetFont(big_.get());
        AddLabel(kLabelId, RenderStatus(StatusId::kAuthFormHeading, language), 10, H / 2 - 70, W - 20, 48,
                 SS_CENTER | SS_NOPREFIX);
        SetFont(small_.get());
        AddLabel(kLabel2Id, RenderStatus(StatusId::kAuthFormHint, language), 10, H / 2 - 20, W - 20, 16,
                 SS_CENTER | SS_NOPREFIX);
        AddButton(kButtonId, RenderStatus(StatusId::kAuthFormAbort, language), W / 2 - 80 / 2, H / 2 + 10, 80, 25,
                  win::ButtonRole::cancel_button);
    }

    void Hide() { ShowWindow(hwnd(), SW_HIDE); }

protected:
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == kHideRequest) {
            Hide();
            return 0;
        }
        if (msg == kCloseRequest) {
            SetModalResult(mrOk);
            return 0;
        }
        return WindowBase::WndProc(msg, wp, lp);
    }
    void OnCommand(int id, int code, HWND) override {
        if (id == kButtonId && code == BN_CLICKED) client_.OAuthAbortClick(&client_);
    }
    void OnCloseModal() override {
        int action = 1;  // hide: closing does not free the window
        client_.OAuthFormClose(&client_, action);
    }

private:
    TServiceClient& client_;
    win::unique_hfont big_, small_;
};

// The live window of `client` when it belongs to another thread; null otherwise.
HWND WindowOnOtherThread(const TServiceClient* client) {
    std::lock_guard guard(Live().lock);
    const auto it = Live().windows.find(client);
    if (it == Live().windows.end() || it->second.second == GetCurrentThreadId()) return nullptr;
    return it->second.first;
}

}  // namespace

void TServiceClient::ShowOAuthForm(const std::u16string& URL, const TBeforeNavigateEvent&,
                                   const TNavigateCompleteEvent&) {
    auto form = std::make_unique<OAuthWindow>(*this);
    OAuthWindow& window = *form;
    FOAuthForm = std::move(form);
    window.Build(FAuthFormSettings->Caption, FAuthFormSettings->language);
    // The shell's result is not examined: without a browser the user can still abort.
    ShellExecuteW(window.hwnd(), L"open", win::wz(URL), nullptr, nullptr, SW_SHOWNORMAL);
    window.ShowModal();
    auto done = std::move(FOAuthForm);
    try {
        done.reset();
    } catch (...) {
    }
}

void TServiceClient::HideOAuthForm() {
    if (const HWND other = WindowOnOtherThread(this)) {
        PostMessageW(other, kHideRequest, 0, 0);
        return;
    }
    if (auto* window = dynamic_cast<OAuthWindow*>(FOAuthForm.get())) window->Hide();
}

void TServiceClient::CloseOAuthForm() {
    if (const HWND other = WindowOnOtherThread(this)) {
        PostMessageW(other, kCloseRequest, 0, 0);
        return;
    }
    if (auto* window = dynamic_cast<OAuthWindow*>(FOAuthForm.get())) window->SetModalResult(mrOk);
}

}  // namespace brenvik
