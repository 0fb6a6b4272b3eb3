/*
 * Times one call of the plug-in from inside the host by pointing the plug-in module's import slots
 * at timing stubs, hooking the calling thread's message retrieval, and sampling private bytes on a
 * background thread. The CallMeasure constructor resets the file-scope counters, records baselines
 * and installs all three; every stub opens a Frame that charges its exclusive time to a kind and
 * to either the UI thread or the other threads. State::Stop runs once, from Report or the
 * destructor, and undoes the hooks before the final memory reading. Report then turns the counters
 * into "measure" transcript lines; since the counters are globals, each constructor wipes what an
 * earlier measurement gathered.
 */
#include "measure_win.h"

#include <psapi.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {
namespace {

// Where the plug-in's time goes, by the kind of the imported function it is in.
enum Kind { kNetwork, kReading, kWriting, kFiles, kWaiting, kTimers, kWindow, kMessages, kIdle, kHost, kKinds };
// Indexed by Kind, so the order must match the enum; Report prints the kinds in this order.
constexpr const wchar_t* kKindNames[kKinds] = {L"network", L"reading", L"writing",  L"files", L"waiting",
                                               L"timers",  L"window",  L"messages", L"idle",  L"host"};
// A Frame counts as kUiThread only when its thread id equals g_ui_thread, which the constructor
// sets to its own thread; every other thread lands in kOtherThreads.
enum Side { kUiThread, kOtherThreads, kSides };
// NoteThread records at most this many distinct other threads; past that, their time still reaches
// g_ticks but Report's thread count stops growing.
constexpr int kMaxThreads = 8;

// Atomic because stubs on any thread add to it; indexed [Side][Kind].
std::atomic<int64_t> g_ticks[kSides][kKinds];
// Time per function on the calling thread (only that thread writes it).
struct PerCall {
    const char* name;
    Kind kind;
    int64_t ticks;
};
// Once all 64 entries hold names, time of a further function is left out of the per-call lines but
// still reaches g_ticks.
constexpr int kMaxCalls = 64;
PerCall g_per_call[kMaxCalls];
int g_calls = 0;

void AddPerCall(const char* name, Kind kind, int64_t ticks) {
    for (int i = 0; i < g_calls; ++i) {
        // Compares pointers, not text: each stub passes the same string literal on every call, so
        // one stub maps to one entry.
        if (g_per_call[i].name == name) {
            g_per_call[i].ticks += ticks;
            return;
        }
    }
    if (g_calls < kMaxCalls) g_per_call[g_calls++] = {name, kind, ticks};
}

// The longest single call of each kind on the calling thread, and which function it was.
int64_t g_longest_call[kKinds];
// Points at the stubs' string literals, so nothing is owned or freed.
const char* g_longest_name[kKinds];
std::atomic<DWORD> g_ui_thread{0};
std::atomic<DWORD> g_thread_ids[kMaxThreads];  // other threads seen in the stubs
// Starts at 1 so Seconds never divides by zero; the constructor replaces it with the counter
// frequency.
int64_t g_frequency = 1;

// Performance-counter ticks; Seconds divides them by g_frequency.
int64_t Now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

// Claims a slot without a lock: returns if the id is already stored, otherwise tries to take the
// first empty slot; if all slots hold other ids, the thread is not recorded.
void NoteThread(DWORD id) {
    for (int i = 0; i < kMaxThreads; ++i) {
        DWORD seen = g_thread_ids[i].load();
        if (seen == id) return;
        // When the exchange loses, `seen` holds the winner's id; the loop goes on to the next slot
        // unless that id is this thread's.
        if (seen == 0 && (g_thread_ids[i].compare_exchange_strong(seen, id) || seen == id)) return;
    }
}

// Exclusive time: a stub's time does not count for the stub it was called from.
class Frame {
public:
    // Pausing the parent makes time exclusive: if DispatchMessageW runs from 0 to 10 ms and a
    // ReadFile inside it from 2 to 7 ms, the dispatch gets 2 + 3 = 5 ms and ReadFile 5 ms.
    Frame(Kind kind, const char* name) : kind_(kind), name_(name), parent_(top_) {
        // The counter reads here and in the destructor could change the thread's last error;
        // saving and restoring it lets the plug-in see the wrapped function's error code
        // unchanged.
        const DWORD error = GetLastError();
        const int64_t now = Now();
        if (parent_) parent_->spent_ += now - parent_->resumed_;
        resumed_ = now;
        top_ = this;
        SetLastError(error);
    }
    ~Frame() {
        const DWORD error = GetLastError();
        const int64_t now = Now();
        spent_ += now - resumed_;
        const DWORD id = GetCurrentThreadId();
        // The side is decided when the call ends, on the thread that made it.
        const Side side = id == g_ui_thread.load() ? kUiThread : kOtherThreads;
        if (side == kOtherThreads) NoteThread(id);
        g_ticks[side][kind_] += spent_;
        // g_per_call and the longest-call tables are plain globals, so only the UI thread writes
        // them.
        if (side == kUiThread) AddPerCall(name_, kind_, spent_);
        if (side == kUiThread && spent_ > g_longest_call[kind_]) {
            g_longest_call[kind_] = spent_;
            g_longest_name[kind_] = name_;
        }
        top_ = parent_;
        // Restarts the parent's clock so the time this frame spent is not charged to it as well.
        if (parent_) parent_->resumed_ = now;
        SetLastError(error);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    // One chain per thread, so nesting on one thread never pauses a frame of another.
    static thread_local Frame* top_;
    Kind kind_;
    const char* name_;
    Frame* parent_;
    int64_t resumed_ = 0;
    int64_t spent_ = 0;
};
thread_local Frame* Frame::top_ = nullptr;

// `name` is matched against the imported function's name; `original` receives the slot's previous
// value, which the stub forwards to.
struct Hook {
    const char* name;
    void* stub;
    void** original;
};

// Defines, for one function, a pointer type, the storage PatchImports fills with the real address,
// and a stub with the same signature and calling convention so it can sit in the import slot; the
// Frame outlives the forwarded call, so its destructor measures it. Returning a void expression is
// valid, so Sleep and WaitMessage use the same form.
#define TIMED(kind, ret, name, params, args)               \
    using name##_fn = ret(WINAPI*) params;                 \
    void* g_##name = nullptr;                              \
    ret WINAPI Timed_##name params {                       \
        Frame frame(kind, #name);                          \
        return reinterpret_cast<name##_fn>(g_##name) args; \
    }

// Each line names the kind its time is charged to, then the signature and the argument list
// forwarded unchanged.
TIMED(kNetwork, HINTERNET, InternetOpenW, (LPCWSTR a, DWORD b, LPCWSTR c, LPCWSTR d, DWORD e), (a, b, c, d, e))
TIMED(kNetwork, HINTERNET, InternetOpenUrlW, (HINTERNET a, LPCWSTR b, LPCWSTR c, DWORD d, DWORD e, DWORD_PTR f),
      (a, b, c, d, e, f))
TIMED(kNetwork, HINTERNET, InternetConnectW,
      (HINTERNET a, LPCWSTR b, INTERNET_PORT c, LPCWSTR d, LPCWSTR e, DWORD f, DWORD g, DWORD_PTR h),
      (a, b, c, d, e, f, g, h))
TIMED(kNetwork, HINTERNET, HttpOpenRequestW,
      (HINTERNET a, LPCWSTR b, LPCWSTR c, LPCWSTR d, LPCWSTR e, LPCWSTR* f, DWORD g, DWORD_PTR h),
      (a, b, c, d, e, f, g, h))
TIMED(kNetwork, BOOL, HttpSendRequestW, (HINTERNET a, LPCWSTR b, DWORD c, LPVOID d, DWORD e), (a, b, c, d, e))
TIMED(kNetwork, BOOL, HttpSendRequestExW,
      (HINTERNET a, LPINTERNET_BUFFERSW b, LPINTERNET_BUFFERSW c, DWORD d, DWORD_PTR e), (a, b, c, d, e))
TIMED(kNetwork, BOOL, HttpEndRequestW, (HINTERNET a, LPINTERNET_BUFFERSW b, DWORD c, DWORD_PTR d), (a, b, c, d))
TIMED(kNetwork, BOOL, HttpQueryInfoW, (HINTERNET a, DWORD b, LPVOID c, LPDWORD d, LPDWORD e), (a, b, c, d, e))
TIMED(kNetwork, BOOL, InternetReadFile, (HINTERNET a, LPVOID b, DWORD c, LPDWORD d), (a, b, c, d))
TIMED(kNetwork, BOOL, InternetWriteFile, (HINTERNET a, LPCVOID b, DWORD c, LPDWORD d), (a, b, c, d))
TIMED(kNetwork, BOOL, InternetQueryDataAvailable, (HINTERNET a, LPDWORD b, DWORD c, DWORD_PTR d), (a, b, c, d))
TIMED(kNetwork, BOOL, InternetCloseHandle, (HINTERNET a), (a))
TIMED(kReading, BOOL, ReadFile, (HANDLE a, LPVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e), (a, b, c, d, e))
TIMED(kWriting, BOOL, WriteFile, (HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e), (a, b, c, d, e))
TIMED(kFiles, HANDLE, CreateFileW, (LPCWSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g),
      (a, b, c, d, e, f, g))
TIMED(kFiles, BOOL, CloseHandle, (HANDLE a), (a))
TIMED(kFiles, BOOL, DeleteFileW, (LPCWSTR a), (a))
TIMED(kFiles, BOOL, MoveFileW, (LPCWSTR a, LPCWSTR b), (a, b))
TIMED(kFiles, BOOL, CreateDirectoryW, (LPCWSTR a, LPSECURITY_ATTRIBUTES b), (a, b))
TIMED(kFiles, BOOL, RemoveDirectoryW, (LPCWSTR a), (a))
TIMED(kFiles, DWORD, GetFileAttributesW, (LPCWSTR a), (a))
TIMED(kFiles, BOOL, GetFileAttributesExW, (LPCWSTR a, GET_FILEEX_INFO_LEVELS b, LPVOID c), (a, b, c))
TIMED(kFiles, BOOL, SetFileAttributesW, (LPCWSTR a, DWORD b), (a, b))
TIMED(kFiles, HANDLE, FindFirstFileW, (LPCWSTR a, LPWIN32_FIND_DATAW b), (a, b))
TIMED(kFiles, BOOL, FindNextFileW, (HANDLE a, LPWIN32_FIND_DATAW b), (a, b))
TIMED(kFiles, BOOL, GetFileInformationByHandle, (HANDLE a, LPBY_HANDLE_FILE_INFORMATION b), (a, b))
TIMED(kFiles, BOOL, SetFilePointerEx, (HANDLE a, LARGE_INTEGER b, PLARGE_INTEGER c, DWORD d), (a, b, c, d))
TIMED(kWaiting, DWORD, WaitForSingleObject, (HANDLE a, DWORD b), (a, b))
TIMED(kWaiting, DWORD, WaitForMultipleObjects, (DWORD a, const HANDLE* b, BOOL c, DWORD d), (a, b, c, d))
TIMED(kWaiting, DWORD, MsgWaitForMultipleObjects, (DWORD a, const HANDLE* b, BOOL c, DWORD d, DWORD e), (a, b, c, d, e))
TIMED(kWaiting, void, Sleep, (DWORD a), (a))
TIMED(kMessages, BOOL, PeekMessageW, (LPMSG a, HWND b, UINT c, UINT d, UINT e), (a, b, c, d, e))
TIMED(kMessages, BOOL, TranslateMessage, (const MSG* a), (a))
TIMED(kWindow, LRESULT, SendMessageW, (HWND a, UINT b, WPARAM c, LPARAM d), (a, b, c, d))
TIMED(kWindow, HWND, CreateWindowExW,
      (DWORD a, LPCWSTR b, LPCWSTR c, DWORD d, int e, int f, int g, int h, HWND i, HMENU j, HINSTANCE k, LPVOID l),
      (a, b, c, d, e, f, g, h, i, j, k, l))
TIMED(kWindow, BOOL, DestroyWindow, (HWND a), (a))
TIMED(kWindow, BOOL, ShowWindow, (HWND a, int b), (a, b))
TIMED(kWindow, BOOL, SetWindowPos, (HWND a, HWND b, int c, int d, int e, int f, UINT g), (a, b, c, d, e, f, g))
TIMED(kWindow, BOOL, EnableWindow, (HWND a, BOOL b), (a, b))
TIMED(kWindow, HWND, SetActiveWindow, (HWND a), (a))
TIMED(kWindow, BOOL, SetWindowTextW, (HWND a, LPCWSTR b), (a, b))
TIMED(kWindow, BOOL, RedrawWindow, (HWND a, const RECT* b, HRGN c, UINT d), (a, b, c, d))
TIMED(kWindow, BOOL, UpdateWindow, (HWND a), (a))
TIMED(kIdle, BOOL, WaitMessage, (), ())

#undef TIMED

// A window timer's handler runs the plug-in's steps; a thread timer is this host's automation;
// everything else dispatched is the window's own.
Kind DispatchKind(const MSG* m) {
    // A null message or anything but WM_TIMER counts as window work; a WM_TIMER with a window is a
    // window timer (kTimers), one without a window a thread timer (kHost).
    if (!m || m->message != WM_TIMER) return kWindow;
    return m->hwnd ? kTimers : kHost;
}

void* g_DispatchMessageW = nullptr;
LRESULT WINAPI Timed_DispatchMessageW(const MSG* m) {
    // Both timer kinds share the per-call name "WM_TIMER", other messages are "DispatchMessageW",
    // and a null message gets an empty name.
    Frame frame(DispatchKind(m), m ? (m->message == WM_TIMER ? "WM_TIMER" : "DispatchMessageW") : "");
    return reinterpret_cast<LRESULT(WINAPI*)(const MSG*)>(g_DispatchMessageW)(m);
}

#define HOOK(name) \
    Hook { #name, reinterpret_cast < void*>(&Timed_##name), &g_##name }
// Every TIMED function plus DispatchMessageW; the names must match the import table's spelling
// exactly or the slot is left alone.
const Hook kHooks[] = {
    HOOK(InternetOpenW),
    HOOK(InternetOpenUrlW),
    HOOK(InternetConnectW),
    HOOK(HttpOpenRequestW),
    HOOK(HttpSendRequestW),
    HOOK(HttpSendRequestExW),
    HOOK(HttpEndRequestW),
    HOOK(HttpQueryInfoW),
    HOOK(InternetReadFile),
    HOOK(InternetWriteFile),
    HOOK(InternetQueryDataAvailable),
    HOOK(InternetCloseHandle),
    HOOK(ReadFile),
    HOOK(WriteFile),
    HOOK(CreateFileW),
    HOOK(CloseHandle),
    HOOK(DeleteFileW),
    HOOK(MoveFileW),
    HOOK(CreateDirectoryW),
    HOOK(RemoveDirectoryW),
    HOOK(GetFileAttributesW),
    HOOK(GetFileAttributesExW),
    HOOK(SetFileAttributesW),
    HOOK(FindFirstFileW),
    HOOK(FindNextFileW),
    HOOK(GetFileInformationByHandle),
    HOOK(SetFilePointerEx),
    HOOK(WaitForSingleObject),
    HOOK(WaitForMultipleObjects),
    HOOK(MsgWaitForMultipleObjects),
    HOOK(Sleep),
    HOOK(PeekMessageW),
    HOOK(TranslateMessage),
    HOOK(SendMessageW),
    HOOK(CreateWindowExW),
    HOOK(DestroyWindow),
    HOOK(ShowWindow),
    HOOK(SetWindowPos),
    HOOK(EnableWindow),
    HOOK(SetActiveWindow),
    HOOK(SetWindowTextW),
    HOOK(RedrawWindow),
    HOOK(UpdateWindow),
    HOOK(WaitMessage),
    HOOK(DispatchMessageW),
};
#undef HOOK

// Points the module's import slots of the hooked functions at the stubs, or back.
void PatchImports(HMODULE module, bool install) {
    // Walks the module's PE headers from the DOS header to the import data directory; a module
    // with no import directory is left untouched.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return;
    // The descriptor array ends with an entry whose Name is zero.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        // The name list is read from OriginalFirstThunk, falling back to FirstThunk when that is
        // zero; `names` and `slots` advance in step, so entry i of one describes entry i of the
        // other.
        auto* names =
            reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // Imports by ordinal carry no name to match, so they are never hooked.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Hook& h : kHooks) {
                if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), h.name) != 0) continue;
                DWORD old = 0;
                // The import slots may be read-only; one pointer is made writable and the old
                // protection is put back afterwards. If that fails the slot is skipped and the
                // function goes untimed.
                if (!VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old)) continue;
                // Installing saves the real address before replacing it; removing writes it back
                // only when one was saved, so a slot never gets a null pointer.
                if (install) {
                    *h.original = reinterpret_cast<void*>(slots->u1.Function);
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(h.stub);
                } else if (*h.original) {
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(*h.original);
                }
                VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
            }
        }
    }
}

// The process's private bytes and the system's peak of them (zero when unknown).
struct PrivateUsage {
    uint64_t now = 0, peak = 0;
};
// Returns zeros when GetProcessMemoryInfo fails.
PrivateUsage PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
        return {};
    // Wine leaves PrivateUsage at 0; the page-file (commit) figures are the private bytes there.
    return {std::max<uint64_t>(pmc.PrivateUsage, pmc.PagefileUsage), pmc.PeakPagefileUsage};
}

// Joins the two halves of a FILETIME into one count of 100 ns units; dividing by 1e7 gives
// seconds, e.g. 25,000,000 units is 2.5 s.
uint64_t Ticks100ns(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    // Zero on failure, so a failed reading shows as no CPU time.
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    return static_cast<double>(Ticks100ns(kernel) + Ticks100ns(user)) / 1e7;
}

double ThreadCpuSeconds(HANDLE thread) {
    FILETIME created, ended, kernel, user;
    if (!thread || !GetThreadTimes(thread, &created, &ended, &kernel, &user)) return 0;
    return static_cast<double>(Ticks100ns(kernel) + Ticks100ns(user)) / 1e7;
}

// Three decimals: 1,500,000 ticks at a 10 MHz counter prints "0.150".
std::wstring Seconds(int64_t ticks) {
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%.3f", static_cast<double>(ticks) / static_cast<double>(g_frequency));
    return buf;
}

// Truncates, so 1,536 bytes prints "1".
std::wstring Kb(uint64_t bytes) { return std::to_wstring(bytes / 1024); }

std::atomic<int64_t> g_last_message{0};
std::atomic<int64_t> g_longest_gap{0};
std::atomic<int64_t> g_longest_gap_end{0};  // when it ended
std::atomic<int> g_long_gaps{0};            // over 100 ms
// Set by the constructor to a tenth of a second in counter ticks.
int64_t g_long_gap_ticks = 0;

// Each message the thread retrieves: the longest time between two tells how long the window
// could not answer (the host's automation timer posts one every 50 ms).
LRESULT CALLBACK OnGetMessage(int code, WPARAM remove, LPARAM msg) {
    // Only messages removed from the queue count; a peek that leaves the message in place does not
    // end a gap.
    if (code == HC_ACTION && remove == PM_REMOVE) {
        const int64_t now = Now();
        // The exchange stores now and returns the previous time in one step, so each gap is
        // measured between consecutive retrievals.
        const int64_t gap = now - g_last_message.exchange(now);
        if (gap > g_longest_gap) {
            g_longest_gap = gap;
            g_longest_gap_end = now;
        }
        if (gap > g_long_gap_ticks) ++g_long_gaps;
    }
    // Always passes the message on so other hooks and the thread see it unchanged.
    return CallNextHookEx(nullptr, code, remove, msg);
}

}  // namespace

struct CallMeasure::State {
    HMODULE plugin = nullptr;
    int64_t started = 0, ended = 0;
    uint64_t private_before = 0, peak_before = 0, private_after = 0, peak_after = 0;
    // Atomic because the sampler thread writes it while the UI thread reads it in Report.
    std::atomic<uint64_t> sampled_peak{0};
    std::atomic<bool> stop{false};
    HANDLE sampler = nullptr;
    HHOOK hook = nullptr;
    double ui_cpu_before = 0, process_cpu_before = 0;
    // Makes Stop run once, so Report followed by the destructor does not unhook or restore twice.
    bool reported = false;

    // The system's own peak is not kept by every platform (under Wine it is the current value),
    // so a sampler keeps the highest value seen.
    static DWORD WINAPI Sample(void* self) {
        auto* s = static_cast<State*>(self);
        while (!s->stop) {
            const uint64_t now = PrivateBytes().now;
            if (now > s->sampled_peak) s->sampled_peak = now;
            Sleep(2);
        }
        return 0;
    }

    void Stop() {
        if (reported) return;
        reported = true;
        ended = Now();
        // The hook and import slots are removed first so the host's own work after the call is not
        // counted.
        if (hook) UnhookWindowsHookEx(hook);
        PatchImports(plugin, false);
        stop = true;
        if (sampler) {
            // Waiting for the sampler to exit guarantees it no longer reads this State before the
            // State is freed.
            WaitForSingleObject(sampler, INFINITE);
            CloseHandle(sampler);
        }
        const PrivateUsage after = PrivateBytes();
        private_after = after.now;
        peak_after = after.peak;
    }
};

// Order matters: g_frequency is set before g_long_gap_ticks is derived from it, the baselines are
// read before the sampler and hooks start, and `started` is taken after everything is installed so
// setup is not timed.
CallMeasure::CallMeasure(HMODULE plugin) : state_(std::make_unique<State>()) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    g_frequency = f.QuadPart;
    for (auto& side : g_ticks)
        for (auto& t : side) t = 0;
    for (int k = 0; k < kKinds; ++k) {
        g_longest_call[k] = 0;
        g_longest_name[k] = "";
    }
    g_calls = 0;
    for (auto& id : g_thread_ids) id = 0;
    State& s = *state_;
    s.plugin = plugin;
    const PrivateUsage before = PrivateBytes();
    s.private_before = before.now;
    s.peak_before = before.peak;
    // Starting at the baseline keeps the sampled peak from ever being below the before value.
    s.sampled_peak = s.private_before;
    s.ui_cpu_before = ThreadCpuSeconds(GetCurrentThread());
    s.process_cpu_before = ProcessCpuSeconds();
    g_ui_thread = GetCurrentThreadId();
    s.sampler = CreateThread(nullptr, 0, &State::Sample, &s, 0, nullptr);
    // Hooks message retrieval for this thread only.
    s.hook = SetWindowsHookExW(WH_GETMESSAGE, OnGetMessage, nullptr, GetCurrentThreadId());
    PatchImports(plugin, true);
    g_longest_gap = 0;
    g_longest_gap_end = 0;
    g_long_gaps = 0;
    g_long_gap_ticks = g_frequency / 10;
    s.started = Now();
    // The first gap is measured from the start of the call, not from an older message.
    g_last_message = s.started;
}

// Stop returns at once if Report already ran.
CallMeasure::~CallMeasure() { state_->Stop(); }

void CallMeasure::Report(Transcript& t) {
    State& s = *state_;
    s.Stop();
    const int64_t call = s.ended - s.started;
    t.Emit(L"measure", L"call " + Seconds(call) + L" s");
    // The highest of three readings counts as the peak, e.g. sampled 120 MB, after 110 MB and
    // system peak 130 MB gives 130 MB.
    const uint64_t peak = std::max<uint64_t>({s.sampled_peak.load(), s.private_after, s.peak_after});
    t.Emit(L"measure", L"private KB before " + Kb(s.private_before) + L" (system peak " + Kb(s.peak_before) +
                           L"), peak during " + Kb(peak) + L", after " + Kb(s.private_after) + L" (system peak " +
                           Kb(s.peak_after) + L"), growth " +
                           Kb(peak > s.private_before ? peak - s.private_before : 0));
    // "last message to return" is the time from the last retrieved message to the end of the call.
    const int64_t last = g_last_message.load();
    t.Emit(L"measure", L"longest message gap " + Seconds(g_longest_gap.load()) + L" s, gaps over 0.1 s " +
                           std::to_wstring(g_long_gaps.load()) + L", last message to return " +
                           Seconds(s.ended - last) + L" s, the longest ended " +
                           Seconds(g_longest_gap_end.load() - s.started) + L" s into the call");
    std::wstring ui = L"ui thread";
    int64_t counted = 0;
    for (int k = 0; k < kKinds; ++k) {
        ui += L" " + std::wstring(kKindNames[k]) + L" " + Seconds(g_ticks[kUiThread][k]);
        counted += g_ticks[kUiThread][k];
    }
    // Because frames are exclusive, the kinds do not overlap; what is left of the wall time is the
    // plug-in's own code and functions without a stub.
    ui += L" other " + Seconds(call - counted);
    const double ui_cpu = ThreadCpuSeconds(GetCurrentThread()) - s.ui_cpu_before;
    const double process_cpu = ProcessCpuSeconds() - s.process_cpu_before;
    wchar_t cpu[96];
    std::swprintf(cpu, 96, L" cpu %.3f", ui_cpu);
    t.Emit(L"measure", ui + cpu);
    std::wstring longest = L"ui thread longest";
    for (int k = 0; k < kKinds; ++k) {
        // Kinds with no call on the UI thread are left out.
        if (g_longest_call[k] == 0) continue;
        const std::string name = g_longest_name[k];
        // Widens byte by byte; the names are the stubs' ASCII literals.
        longest += L" " + std::wstring(kKindNames[k]) + L" " + std::wstring(name.begin(), name.end()) + L" " +
                   Seconds(g_longest_call[k]);
    }
    t.Emit(L"measure", longest);
    std::wstring network = L"ui thread network by call";
    for (int i = 0; i < g_calls; ++i) {
        if (g_per_call[i].kind != kNetwork) continue;
        const std::string name = g_per_call[i].name;
        network += L" " + std::wstring(name.begin(), name.end()) + L" " + Seconds(g_per_call[i].ticks);
    }
    t.Emit(L"measure", network);
    // Every other function that took a millisecond or more on this thread, by name.
    std::wstring rest = L"ui thread other kinds by call";
    for (int i = 0; i < g_calls; ++i) {
        // ticks * 1000 < frequency means under one millisecond, e.g. below 10,000 ticks at a 10
        // MHz counter.
        if (g_per_call[i].kind == kNetwork || g_per_call[i].ticks * 1000 < g_frequency) continue;
        const std::string name = g_per_call[i].name;
        rest += L" " + std::wstring(name.begin(), name.end()) + L" " + Seconds(g_per_call[i].ticks);
    }
    t.Emit(L"measure", rest);
    std::wstring others = L"other threads";
    for (int k = 0; k < kKinds; ++k)
        others += L" " + std::wstring(kKindNames[k]) + L" " + Seconds(g_ticks[kOtherThreads][k]);
    int threads = 0;
    // Counts the slots NoteThread filled, at most kMaxThreads.
    for (auto& id : g_thread_ids) threads += id.load() ? 1 : 0;
    // The process's CPU time less this thread's: the plug-in's threads, Wine's own and the sampler.
    std::swprintf(cpu, 96, L" threads %d cpu %.3f", threads, process_cpu - ui_cpu);
    t.Emit(L"measure", others + cpu);
}

}  // namespace host
