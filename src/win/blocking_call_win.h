#pragma once
// A call that may block for long (an exchange with a slow server, a read that waits for data)
// made on a helper thread while the calling thread keeps handling its window messages, so the
// window repaints and its Abort is taken at once. The caller still waits for the call: the work
// keeps its order on the calling thread, and the call's last error comes back with it.
#include <windows.h>

#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "win/unique_handle_win.h"

namespace brenvik::win {

class BlockingCaller {
public:
    BlockingCaller();
    ~BlockingCaller();  // ends the helper thread and waits for it
    BlockingCaller(const BlockingCaller&) = delete;
    BlockingCaller& operator=(const BlockingCaller&) = delete;

    // Runs `call` on the helper thread and handles messages until it returns. Afterwards the
    // calling thread's last error is the call's, and what the call threw is thrown here. A call
    // made while one runs (from a message handled meanwhile), or without a helper thread, runs
    // directly on the calling thread.
    template <typename F>
    auto Call(F&& call) -> decltype(call()) {
        using R = decltype(call());
        if constexpr (std::is_void_v<R>) {
            Run([&] { call(); });
        } else {
            std::optional<R> result;
            Run([&] { result.emplace(call()); });
            return std::move(*result);
        }
    }

private:
    void Run(const std::function<void()>& call);
    void Serve();

    unique_handle ready_, done_;
    const std::function<void()>* job_ = nullptr;  // set by the caller before ready_, read by the helper
    std::exception_ptr failure_;
    DWORD last_error_ = 0;
    bool stop_ = false;
    bool busy_ = false;
    std::thread thread_;
};

}  // namespace brenvik::win
