// A call that waits, made through the helper thread: the calling thread's messages are handled
// meanwhile, the call's result and last error come back, what it throws is thrown to the caller,
// a call made from a message handled meanwhile runs directly, a WM_QUIT taken meanwhile is
// posted again afterwards, and a Cancel from a message handled meanwhile ends the wait at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "win/blocking_call_win.h"

namespace brenvik {
namespace {

// What the thread timer's procedure does when a message dispatches it.
struct TimerState {
    HANDLE release = nullptr;               // set: frees the waiting call
    win::BlockingCaller* caller = nullptr;  // set: the procedure makes a call of its own
    win::BlockingCaller* cancel = nullptr;  // set: the procedure cancels it (the Abort button)
    DWORD nested_thread = 0;
    int fired = 0;
};
TimerState g_timer;

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    ++g_timer.fired;
    if (g_timer.caller) g_timer.nested_thread = g_timer.caller->Call([] { return GetCurrentThreadId(); });
    if (g_timer.cancel) g_timer.cancel->Cancel();
    if (g_timer.release) SetEvent(g_timer.release);
}

class BlockingCall : public ::testing::Test {
protected:
    void SetUp() override {
        g_timer = {};
        g_timer.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override { CloseHandle(g_timer.release); }
    win::BlockingCaller caller;
};

TEST_F(BlockingCall, MessagesAreHandledWhileTheCallWaits) {
    // Only a handled timer message frees the call; unhandled, it would wait out its 5 s.
    ASSERT_NE(SetTimer(nullptr, 0, 20, OnTimer), 0u);
    const DWORD started = GetTickCount();
    const DWORD waited = caller.Call([] { return WaitForSingleObject(g_timer.release, 5000); });
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_LT(GetTickCount() - started, 4000u);
    EXPECT_EQ(g_timer.fired, 1);
}

TEST_F(BlockingCall, ResultAndLastErrorComeBackFromTheHelperThread) {
    const DWORD caller_thread = GetCurrentThreadId();
    const DWORD call_thread = caller.Call([] {
        SetLastError(ERROR_INTERNET_TIMEOUT);
        return GetCurrentThreadId();
    });
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
    EXPECT_NE(call_thread, caller_thread);
    // The same helper serves the next call.
    EXPECT_EQ(caller.Call([] { return GetCurrentThreadId(); }), call_thread);
    SetLastError(0);
    caller.Call([] { SetLastError(0); });
    EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(BlockingCall, WhatTheCallThrowsIsThrownToTheCaller) {
    EXPECT_THROW(caller.Call([]() -> int { throw std::runtime_error("refused"); }), std::runtime_error);
    EXPECT_EQ(caller.Call([] { return 42; }), 42);  // still usable
}

TEST_F(BlockingCall, ACallFromAMessageHandledMeanwhileRunsDirectly) {
    g_timer.caller = &caller;
    ASSERT_NE(SetTimer(nullptr, 0, 20, OnTimer), 0u);
    caller.Call([] { return WaitForSingleObject(g_timer.release, 5000); });
    EXPECT_EQ(g_timer.fired, 1);
    EXPECT_EQ(g_timer.nested_thread, GetCurrentThreadId());
}

TEST_F(BlockingCall, AQuitTakenMeanwhileIsPostedAgainAfterTheCall) {
    const DWORD ui = GetCurrentThreadId();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, OnTimer);
    ASSERT_NE(timer, 0u);
    // The quit arrives first; the timer after it is not handled any more, so the call ends
    // by its own timeout, and the quit is in the queue again when it returns.
    const DWORD waited = caller.Call([ui] {
        PostThreadMessageW(ui, WM_QUIT, 7, 0);
        return WaitForSingleObject(g_timer.release, 300);
    });
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(g_timer.fired, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    KillTimer(nullptr, timer);
}

// The call blocks on as a WinINet call on a silent server does when its handle is closed
// under Wine; the caller is back at once all the same, and waits no more for it at the end.
TEST_F(BlockingCall, CancelEndsTheWaitAtOnceAndRefusesEveryLaterCall) {
    const DWORD started = GetTickCount();
    {
        win::BlockingCaller cancelled;
        g_timer.cancel = &cancelled;
        ASSERT_NE(SetTimer(nullptr, 0, 20, OnTimer), 0u);
        // The call owns the event it waits on: it outlives the wait of this frame.
        std::shared_ptr<void> silent(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
        auto finished = std::make_shared<bool>(false);
        EXPECT_THROW(cancelled.Call([silent, finished] {
            WaitForSingleObject(silent.get(), 3000);
            *finished = true;
        }),
                     Cancelled);
        EXPECT_EQ(g_timer.fired, 1);
        EXPECT_FALSE(*finished);
        EXPECT_LT(GetTickCount() - started, 1500u);
        bool ran = false;
        EXPECT_THROW(cancelled.Call([&ran] { ran = true; }), Cancelled);
        EXPECT_FALSE(ran);
    }
    EXPECT_LT(GetTickCount() - started, 1500u);  // the helper finishes the abandoned call alone
}

}  // namespace
}  // namespace brenvik
