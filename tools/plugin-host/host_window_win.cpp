#include "host_window_win.h"

namespace host {
namespace {

constexpr wchar_t kClassName[] = L"VarnholtHostStandIn";

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Closing the host while the plug-in is modal over it would pull the window from under
    // the plug-in; the host stays until the call returns.
    if (msg == WM_CLOSE) return 0;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

HostWindow::HostWindow(const Rect& r) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, kClassName, kHostWindowCaption, WS_OVERLAPPEDWINDOW, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd_) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
        // Let the window settle on the display (mapping, first paint) before the plug-in runs.
        const DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < 300) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(10);
        }
    }
}

HostWindow::~HostWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
}

}  // namespace host
