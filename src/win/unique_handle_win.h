#pragma once
// One move-only owner per handle kind: the handle type, its close function and its invalid
// value. Closing preserves GetLastError, so an error path can still report the code.
#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <utility>

namespace brenvik::win {

// Invalid is given as an integer: INVALID_HANDLE_VALUE is no constant expression.
template <typename T, auto Close, intptr_t InvalidValue = 0>
class unique_any {
    static T invalid() { return reinterpret_cast<T>(InvalidValue); }

public:
    unique_any() = default;
    explicit unique_any(T h) : h_(h) {}
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& o) noexcept : h_(std::exchange(o.h_, invalid())) {}
    unique_any& operator=(unique_any&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, invalid()));
        return *this;
    }
    ~unique_any() { reset(); }

    T get() const { return h_; }
    explicit operator bool() const { return h_ != invalid(); }
    T release() { return std::exchange(h_, invalid()); }
    void reset() { reset(invalid()); }
    void reset(T h) {
        if (h_ != invalid()) {
            const DWORD saved = GetLastError();
            Close(h_);
            SetLastError(saved);
        }
        h_ = h;
    }
    // For out-parameters of creation functions.
    T* put() {
        reset();
        return &h_;
    }

private:
    T h_ = invalid();
};

inline void close_handle(HANDLE h) { CloseHandle(h); }
inline void close_find(HANDLE h) { FindClose(h); }
inline void close_inet(HINTERNET h) { InternetCloseHandle(h); }
inline void close_key(HKEY h) { RegCloseKey(h); }
inline void delete_gdi(HGDIOBJ h) { DeleteObject(h); }
inline void destroy_window(HWND h) { DestroyWindow(h); }
inline void local_free(HLOCAL h) { LocalFree(h); }

using unique_handle = unique_any<HANDLE, close_handle>;
using unique_file = unique_any<HANDLE, close_handle, -1>;
using unique_find = unique_any<HANDLE, close_find, -1>;
using unique_hinternet = unique_any<HINTERNET, close_inet>;
using unique_hkey = unique_any<HKEY, close_key>;
using unique_hbitmap = unique_any<HBITMAP, delete_gdi>;
using unique_hfont = unique_any<HFONT, delete_gdi>;
using unique_hbrush = unique_any<HBRUSH, delete_gdi>;
using unique_hwnd = unique_any<HWND, destroy_window>;
using unique_hlocal = unique_any<HLOCAL, local_free>;

// Runs a clean-up at scope exit unless dismissed (a multi-step set-up that succeeded).
template <typename F>
class scope_exit {
public:
    explicit scope_exit(F f) : f_(std::move(f)) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    ~scope_exit() {
        if (armed_) f_();
    }
    void release() { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

}  // namespace brenvik::win
