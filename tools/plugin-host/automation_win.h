#pragma once
// Drives the plug-in's modal windows from inside their message loops: a thread timer walks the
// windows of this thread, reports what changed, records and dismisses message boxes, acts on
// the windows (clicks, typing, keys, close box) when a text appears, and ends a run that takes
// too long.
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "options.h"
#include "transcript.h"

namespace host {

class Automation {
public:
    // Starts the timer; `host` is the host's own window (never closed on timeout).
    Automation(Transcript& transcript, const Options& options, HWND host);
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    // One pass over the windows; the timer calls it, tests of the tool may too.
    void Tick();
    bool TimedOut() const { return timed_out_; }
    // Writes a progress bar's state when it differs from the last one reported.
    void ReportProgress(HWND bar);

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    // See every message sent to a window of the thread, before and after it is handled: a
    // progress bar's steps come faster than the timer's passes, so each one is reported as it
    // is made, after the state it started from.
    static LRESULT CALLBACK BeforeSentMessage(int code, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK AfterSentMessage(int code, WPARAM wp, LPARAM lp);
    void Observe(const std::vector<HWND>& windows);
    void ObserveMessageBox(HWND box);
    void ObserveChildren(HWND top);
    void ReportIfChanged(HWND hwnd, const wchar_t* kind, const std::wstring& text);
    void ReportState(HWND control, const wchar_t* kind, bool on);
    bool Click(const std::wstring& caption, const std::vector<HWND>& windows);
    // Carries out one armed rule; false when its target is not there yet.
    bool Act(const ClickRule& rule, const std::vector<HWND>& windows);
    // The first visible, enabled field that takes typing in the plug-in's windows.
    HWND EditableField(const std::vector<HWND>& windows) const;
    void HandleTimeout(const std::vector<HWND>& windows);
    void MakeReady(const std::vector<HWND>& windows);

    Transcript& transcript_;
    const Options& options_;
    HWND host_;
    UINT_PTR timer_ = 0;
    HHOOK before_hook_ = nullptr;
    HHOOK after_hook_ = nullptr;
    DWORD started_ = 0;
    bool in_tick_ = false;
    bool go_ = false;
    bool timed_out_ = false;
    DWORD last_cancel_ = 0;
    DWORD ready_since_ = 0;  // when the ready text was first seen; 0 before
    unsigned tick_count_ = 0;
    ChangeTracker tracker_;
    std::set<HWND> boxes_seen_;
    std::map<HWND, std::wstring> shown_;  // visible top-level windows of the last pass
};

}  // namespace host
