#pragma once
// Deflates the downloaded files on worker threads, one per core, as they arrive and while the
// next downloads run, so that packing only assembles the entries. Each file's deflate stream
// waits in a spool file of its own in a folder beside the sync folder (deleted with its
// handle); a worker holds one file's blocks at a time (EntryDeflater), so memory does not grow
// with the number or size of the files.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "package/zip_writer.h"
#include "win/unique_handle_win.h"

namespace brenvik {

// One file deflated into a spool file.
struct SpooledEntry {
    DeflatedEntry entry;
    uint64_t source_size = 0;  // the source's size and written time when it was opened
    FILETIME written{};
    win::unique_file data;  // the raw deflate stream

    // Writes the deflate stream to `out` from its start; raises brenvik::Error when it cannot be read.
    void CopyTo(ByteSink& out) const;
};

// The spool folder of a sync folder: beside it, so its files are never listed for packing.
std::u16string SpoolFolderFor(const std::u16string& syncDir);

// The number of deflating workers by default: the machine's cores, one at least.
unsigned DefaultPackingWorkers();

class PackingWorker {
public:
    // `workers` threads at most (one at least), each started when a file is queued and every
    // running one is busy.
    explicit PackingWorker(std::u16string spoolDir, unsigned workers = DefaultPackingWorkers());
    // Stop(), then removes every spool file and the spool folder.
    ~PackingWorker();
    PackingWorker(const PackingWorker&) = delete;
    PackingWorker& operator=(const PackingWorker&) = delete;

    // Queues a complete file. Never raises: without a worker the file is deflated when packed.
    void Submit(const std::u16string& path) noexcept;

    // Ends the workers at once: a file being deflated is dropped (its spool file goes with its
    // handle), queued ones are left, and their threads are joined. Results already made stay
    // for Take; whatever is left is deflated when it is taken. Submit queues nothing more.
    void Stop() noexcept;

    // Returns once no file is queued or being deflated, so that packing finds every result
    // ready whatever order it takes the files in. The workers do the deflating; the calling
    // thread (the window's) only waits, handling its messages meanwhile. Without a worker
    // (none could be started, or stopped) it returns at once. Never raises.
    void Drain() noexcept;

    // The number of worker threads started so far.
    unsigned StartedWorkers();

    // The deflated entry of the file at `path` as it is now. The worker's result is taken only
    // when the file still has the size and written time it had when the worker read it; a file
    // still queued is deflated on the calling thread rather than waited for, and so is any
    // other. Raises brenvik::Error naming the file when it cannot be read.
    std::unique_ptr<SpooledEntry> Take(const std::u16string& path);

private:
    struct Job;
    void Run();
    std::u16string NextSpoolPath();  // under the lock
    bool AnyRunning() const;         // under the lock
    bool Busy() const;               // under the lock: a file is queued for a worker, or running
    // Marks a job taken off the queue as running and gives its spool path (empty when none
    // could be made); under the lock.
    std::u16string Claim(Job& job);
    // Deflates a claimed job and hands its result over; outside the lock.
    void Complete(const std::shared_ptr<Job>& job, const std::u16string& spool, const std::atomic<bool>* stop);

    const std::u16string spool_dir_;
    const unsigned max_workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::map<std::u16string, std::shared_ptr<Job>> jobs_;  // by path, the latest submission
    std::atomic<bool> stop_{false};
    unsigned spool_count_ = 0;
    unsigned idle_ = 0;        // workers waiting for a file
    HANDLE drained_ = nullptr;  // Drain's event while it waits, set when no worker is busy
    bool spool_made_ = false;
    std::vector<std::thread> threads_;  // last: started after everything they use exists
};

}  // namespace brenvik
