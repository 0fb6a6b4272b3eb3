#pragma once
// Test steps run one after the other on a thread timer, inside whatever modal loop is running.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace brenvik {

// Steps run one after the other on a thread timer, inside whatever message loop is running;
// each returns true when it is done. A run that does not finish in time is closed.
class Script {
public:
    explicit Script(HWND window) : window_(window), started_(std::chrono::steady_clock::now()) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 50, &Script::Tick);
    }
    ~Script() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    Script& Then(std::function<bool()> step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    bool Finished() const { return next_ == steps_.size(); }
    // The window closed when the script times out.
    void SetWindow(HWND window) { window_ = window; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Script* s = current_;
        if (!s || s->running_) return;
        s->running_ = true;
        if (s->next_ < s->steps_.size() && s->steps_[s->next_]()) ++s->next_;
        if (std::chrono::steady_clock::now() - s->started_ > std::chrono::seconds(10) && IsWindow(s->window_)) {
            ADD_FAILURE() << "script timed out at step " << s->next_;
            s->next_ = s->steps_.size();
            PostMessageW(s->window_, WM_CLOSE, 0, 0);
        }
        s->running_ = false;
    }
    static inline Script* current_ = nullptr;
    HWND window_;
    std::chrono::steady_clock::time_point started_;
    UINT_PTR timer_ = 0;
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    bool running_ = false;
};

}  // namespace brenvik
