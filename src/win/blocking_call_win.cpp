#include "win/blocking_call_win.h"

#include "win/application_win.h"

namespace brenvik::win {

BlockingCaller::BlockingCaller()
    : ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

BlockingCaller::~BlockingCaller() {
    if (!thread_.joinable()) return;
    stop_ = true;
    SetEvent(ready_.get());
    thread_.join();
}

void BlockingCaller::Serve() {
    for (;;) {
        if (WaitForSingleObject(ready_.get(), INFINITE) != WAIT_OBJECT_0 || stop_) return;
        try {
            (*job_)();
        } catch (...) {
            failure_ = std::current_exception();
        }
        last_error_ = GetLastError();
        SetEvent(done_.get());
    }
}

void BlockingCaller::Run(const std::function<void()>& call) {
    if (busy_ || !ready_ || !done_) return call();
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Serve(); });
        } catch (...) {
            return call();  // no thread to be had: the call simply blocks
        }
    }
    busy_ = true;
    job_ = &call;
    failure_ = nullptr;
    SetEvent(ready_.get());
    WaitHandlingMessages(done_.get());
    busy_ = false;
    job_ = nullptr;
    SetLastError(last_error_);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace brenvik::win
