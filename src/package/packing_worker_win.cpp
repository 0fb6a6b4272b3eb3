#include "package/packing_worker_win.h"

#include <algorithm>
#include <vector>

#include "common/error.h"
#include "common/file_error.h"
#include "common/file_hold_win.h"
#include "common/text.h"
#include "common/wide_win.h"
#include "package/file_sink_win.h"
#include "package/system_message_win.h"
#include "win/application_win.h"

namespace brenvik {

using win::wz;

namespace {

// Large reads: each one is a round trip to the file system, and deflate takes any amount. A
// stop is seen between two reads.
constexpr DWORD kReadBlock = 256 * 1024;

struct Stopped {};

[[noreturn]] void ReadFailed(const std::u16string& path) {
    const DWORD code = GetLastError();
    // Held past the wait (a scanner): told as every held file of ours is.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) throw FileError(path, true, std::u16string());
    throw Error(u"Cannot read file \"" + path + u"\": " + win::SystemMessage(code));
}

uint64_t SizeOf(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// Deflates the file into a new spool file. `stop` ends it early with Stopped.
std::unique_ptr<SpooledEntry> DeflateFile(const std::u16string& source, const std::u16string& spoolPath,
                                          const std::atomic<bool>* stop) {
    // Sharing everything: the transfer may remove or replace the file meanwhile, and the
    // written time then tells that this result is stale.
    win::unique_file file;
    RetryWhileHeld([&] {
        file.reset(CreateFileW(wz(source), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        return static_cast<bool>(file);
    });
    if (!file) ReadFailed(source);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) ReadFailed(source);
    auto spooled = std::make_unique<SpooledEntry>();
    spooled->source_size = SizeOf(info.nFileSizeHigh, info.nFileSizeLow);
    spooled->written = info.ftLastWriteTime;
    if (spooled->source_size > 0x7FFFFFFF) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        ReadFailed(source);
    }
    FileSink sink(spoolPath, FileKind::temporary);
    EntryDeflater deflater(sink);
    std::vector<char> block(kReadBlock);
    for (;;) {
        if (stop && stop->load()) throw Stopped{};
        DWORD got = 0;
        if (!ReadFile(file.get(), block.data(), kReadBlock, &got, nullptr)) ReadFailed(source);
        if (got == 0) break;  // a file that shrank meanwhile is packed as it is
        deflater.Add(std::string_view(block.data(), got));
    }
    spooled->entry = deflater.Finish();
    spooled->data = sink.TakeFile();
    return spooled;
}

bool Unchanged(const std::u16string& path, const SpooledEntry& spooled) {
    WIN32_FILE_ATTRIBUTE_DATA now{};
    if (!GetFileAttributesExW(wz(path), GetFileExInfoStandard, &now)) return false;
    return SizeOf(now.nFileSizeHigh, now.nFileSizeLow) == spooled.source_size &&
           CompareFileTime(&now.ftLastWriteTime, &spooled.written) == 0;
}

}  // namespace

void SpooledEntry::CopyTo(ByteSink& out) const {
    const auto failed = [] {
        throw Error(u"Cannot read the deflated data back: " + win::SystemMessage(GetLastError()));
    };
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(data.get(), start, nullptr, FILE_BEGIN)) failed();
    std::vector<char> block(kReadBlock);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(data.get(), block.data(), kReadBlock, &got, nullptr)) failed();
        if (got == 0) return;
        out.Write(block.data(), got);
    }
}

std::u16string SpoolFolderFor(const std::u16string& syncDir) {
    std::u16string base = syncDir;
    while (!base.empty() && base.back() == u'\\') base.pop_back();
    return base + u".spool";
}

struct PackingWorker::Job {
    enum class State { queued, running, done };
    std::u16string path;
    State state = State::queued;
    std::unique_ptr<SpooledEntry> result;  // null when the worker could not deflate it
};

unsigned DefaultPackingWorkers() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

PackingWorker::PackingWorker(std::u16string spoolDir, unsigned workers)
    : spool_dir_(std::move(spoolDir)), max_workers_(std::max(1u, workers)) {}

PackingWorker::~PackingWorker() {
    Stop();
    // Closing the spool files deletes them; then the folder is empty.
    queue_.clear();
    jobs_.clear();
    if (spool_made_) RetryWhileHeld([&] { return RemoveDirectoryW(wz(spool_dir_)) != FALSE; });
}

void PackingWorker::Stop() noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

unsigned PackingWorker::StartedWorkers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(threads_.size());
}

std::u16string PackingWorker::NextSpoolPath() {
    if (!spool_made_) {
        // An existing folder (left by a process that ended abruptly) is used as it is.
        CreateDirectoryW(wz(spool_dir_), nullptr);
        spool_made_ = true;
    }
    // The process id keeps two hosts that import at the same time apart.
    const std::string name = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++spool_count_);
    return spool_dir_ + u"\\" + ascii_to_u16(name) + u".deflate";
}

void PackingWorker::Submit(const std::u16string& path) noexcept {
    try {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            auto& job = jobs_[path];
            if (job && job->state == Job::State::queued) return;  // it is read when its turn comes
            job = std::make_shared<Job>();
            job->path = path;
            queue_.push_back(job);
            // Another worker while the ones there are all busy, up to one per core.
            if (idle_ < queue_.size() && threads_.size() < max_workers_) {
                threads_.reserve(max_workers_);  // no reallocation while Stop() walks them
                threads_.emplace_back([this] { Run(); });
            }
        }
        changed_.notify_all();
    } catch (...) {
        // No thread: a queued file is deflated when it is packed.
    }
}

std::u16string PackingWorker::Claim(Job& job) {
    job.state = Job::State::running;
    try {
        return NextSpoolPath();
    } catch (...) {
        return {};  // no spool file: packing deflates the file itself
    }
}

void PackingWorker::Complete(const std::shared_ptr<Job>& job, const std::u16string& spool,
                             const std::atomic<bool>* stop) {
    std::unique_ptr<SpooledEntry> result;
    try {
        if (!spool.empty()) result = DeflateFile(job->path, spool, stop);
    } catch (...) {
        // Stopped, or unreadable: packing deflates the file itself and reports what fails.
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job->result = std::move(result);
        job->state = Job::State::done;
        if (drained_ && !Busy()) SetEvent(drained_);
    }
    changed_.notify_all();
}

void PackingWorker::Run() {
    // Background work: the window and the transfer it overlaps come first when the cores are busy.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    for (;;) {
        std::shared_ptr<Job> job;
        std::u16string spool;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++idle_;
            changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            --idle_;
            if (stop_) return;
            job = queue_.front();
            queue_.pop_front();
            spool = Claim(*job);
        }
        Complete(job, spool, &stop_);
    }
}

bool PackingWorker::AnyRunning() const {
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [](const auto& job) { return job.second->state == Job::State::running; });
}

bool PackingWorker::Busy() const {
    // Queued files wait for a worker only while there is one to take them.
    return AnyRunning() || (!queue_.empty() && !stop_ && !threads_.empty());
}

void PackingWorker::Drain() noexcept {
    win::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!Busy()) return;
        if (!event) {
            // No event to wait on with messages: wait without them.
            changed_.wait(lock, [this] { return !Busy(); });
            return;
        }
        drained_ = event.get();
    }
    // The last files' tails are deflated meanwhile; the window goes on handling its messages.
    win::WaitHandlingMessages(event.get());
    std::lock_guard<std::mutex> lock(mutex_);
    drained_ = nullptr;
}

std::unique_ptr<SpooledEntry> PackingWorker::Take(const std::u16string& path) {
    std::unique_ptr<SpooledEntry> result;
    std::u16string spool;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto found = jobs_.find(path);
        if (found != jobs_.end()) {
            const std::shared_ptr<Job> job = found->second;
            changed_.wait(lock, [&job] { return job->state != Job::State::running; });
            if (job->state == Job::State::queued) {
                queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
            } else {
                result = std::move(job->result);
            }
            jobs_.erase(path);
        }
        spool = NextSpoolPath();
    }
    if (result && Unchanged(path, *result)) return result;
    result.reset();
    return DeflateFile(path, spool, nullptr);
}

}  // namespace brenvik
