#pragma once
// A call that may block for long (an exchange with a slow server, a read that waits for data)
// made on a helper thread while the calling thread keeps handling its window messages, so the
// window repaints and its Abort is taken at once. The caller still waits for the call: the work
// keeps its order on the calling thread, and the call's last error comes back with it.
//
// Cancel (from a message handled while a call waits) ends that wait at once: not every internet
// library wakes a call blocked on a silent server when its handle is closed, so the caller does
// not wait for the helper. The helper finishes the abandoned call on its own, and so a call owns
// everything it touches (captured by value), never the caller's locals.
#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/error.h"
#include "win/unique_handle_win.h"

namespace brenvik::win {

class BlockingCaller {
public:
    BlockingCaller();
    // Ends the helper thread and waits for it, unless it still makes an abandoned call: then it
    // ends by itself once that call returns.
    ~BlockingCaller();
    BlockingCaller(const BlockingCaller&) = delete;
    BlockingCaller& operator=(const BlockingCaller&) = delete;

    // Runs `call` on the helper thread and handles messages until it returns. Afterwards the
    // calling thread's last error is the call's, and what the call threw is thrown here. A call
    // made while one runs (from a message handled meanwhile), or without a helper thread, runs
    // directly on the calling thread. After Cancel, the call in progress and every later one
    // raise Cancelled.
    template <typename F>
    auto Call(F&& call) -> decltype(call()) {
        using R = decltype(call());
        if constexpr (std::is_void_v<R>) {
            Run(std::function<void()>(std::forward<F>(call)));
        } else {
            // Shared with the job: an abandoned call may still set it after this frame is gone.
            auto result = std::make_shared<std::optional<R>>();
            Run([result, call = std::decay_t<F>(std::forward<F>(call))]() mutable { result->emplace(call()); });
            return std::move(**result);
        }
    }

    // Ends the wait of the call in progress (if any) and refuses every later call. For the
    // calling thread only (a message handler that runs while the call waits).
    void Cancel();
    bool IsCancelled() const { return cancelled_; }

    struct Job;
    struct Core;

private:
    void Run(std::function<void()> call);

    std::shared_ptr<Core> core_;
    std::shared_ptr<Job> current_;  // the job the calling thread waits for
    bool busy_ = false;
    bool cancelled_ = false;
    bool abandoned_ = false;  // the helper may still be making a cancelled call
};

}  // namespace brenvik::win
