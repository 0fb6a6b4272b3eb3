#include "win/blocking_call_win.h"

#include "win/application_win.h"

namespace brenvik::win {

// One call: what the helper runs and what comes back. Owned by the caller and the helper
// together, so a caller that stopped waiting leaves the helper nothing dangling.
struct BlockingCaller::Job {
    std::function<void()> work;
    unique_handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::exception_ptr failure;
    DWORD last_error = 0;
};

// The helper's side: the job handed over and the request to end. The thread holds it as long
// as it runs, and holds the module loaded, so that a helper finishing an abandoned call after
// the plug-in's call returned still has its code.
struct BlockingCaller::Core {
    unique_handle ready{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    unique_handle thread;
    std::shared_ptr<Job> job;  // set by the caller before `ready`, taken by the helper
    std::atomic<bool> stop{false};
};

namespace {

using Core = BlockingCaller::Core;

void Serve(Core& core) {
    for (;;) {
        if (WaitForSingleObject(core.ready.get(), INFINITE) != WAIT_OBJECT_0 || core.stop) return;
        std::shared_ptr<BlockingCaller::Job> job = std::move(core.job);
        if (!job) continue;
        try {
            job->work();
        } catch (...) {
            job->failure = std::current_exception();
        }
        job->last_error = GetLastError();
        SetEvent(job->done.get());
    }
}

struct ThreadStart {
    std::shared_ptr<Core> core;
    HMODULE module;
};

DWORD WINAPI HelperMain(void* param) {
    HMODULE module = nullptr;
    {
        std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
        module = start->module;
        Serve(*start->core);
    }  // the core goes before the module reference it depends on
    FreeLibraryAndExitThread(module, 0);
}

// A thread that keeps this module loaded while it runs; none when the system refuses one.
unique_handle StartHelper(const std::shared_ptr<Core>& core) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&HelperMain), &module))
        return {};
    auto start = std::make_unique<ThreadStart>(ThreadStart{core, module});
    unique_handle thread(CreateThread(nullptr, 0, HelperMain, start.get(), 0, nullptr));
    if (thread) {
        start.release();  // the thread owns it now
    } else {
        FreeLibrary(module);
    }
    return thread;
}

}  // namespace

BlockingCaller::BlockingCaller() : core_(std::make_shared<Core>()) {}

BlockingCaller::~BlockingCaller() {
    if (!core_->thread) return;
    core_->stop = true;
    SetEvent(core_->ready.get());
    if (!abandoned_) WaitForSingleObject(core_->thread.get(), INFINITE);
}

void BlockingCaller::Cancel() {
    cancelled_ = true;
    if (current_) SetEvent(current_->done.get());
}

void BlockingCaller::Run(std::function<void()> call) {
    if (cancelled_) throw brenvik::Cancelled();
    if (busy_ || !core_->ready) return call();
    if (!core_->thread) {
        core_->thread = StartHelper(core_);
        if (!core_->thread) return call();  // no thread to be had: the call simply blocks
    }
    auto job = std::make_shared<Job>();
    if (!job->done) return call();
    job->work = std::move(call);
    busy_ = true;
    current_ = job;
    core_->job = job;
    SetEvent(core_->ready.get());
    WaitHandlingMessages(job->done.get());
    busy_ = false;
    current_.reset();
    if (cancelled_) {
        // The helper may still be in the call; it finishes it alone.
        abandoned_ = true;
        throw brenvik::Cancelled();
    }
    SetLastError(job->last_error);
    if (job->failure) std::rethrow_exception(job->failure);
}

}  // namespace brenvik::win
