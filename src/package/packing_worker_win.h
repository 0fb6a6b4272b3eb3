#pragma once
// Deflates each downloaded file on a worker thread while the next download runs, so that
// packing only assembles the entries. Each file's deflate stream waits in a spool file of its
// own in a folder beside the sync folder (deleted with its handle), so memory does not grow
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

class PackingWorker {
public:
    explicit PackingWorker(std::u16string spoolDir);
    // Stops the worker (a file in progress is dropped), waits for its thread, and removes every
    // spool file and the spool folder.
    ~PackingWorker();
    PackingWorker(const PackingWorker&) = delete;
    PackingWorker& operator=(const PackingWorker&) = delete;

    // Queues a complete file. Never raises: without the worker the file is deflated when packed.
    void Submit(const std::u16string& path) noexcept;

    // Deflates what is still queued on the calling thread as well (newest first, while the
    // worker goes on from the oldest) and returns once no file is queued or being deflated, so
    // that packing finds every result ready whatever order it takes the files in. Never raises:
    // a file that cannot be read here is reported when it is taken.
    void Drain() noexcept;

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
    // Marks a job taken off the queue as running and gives its spool path (empty when none
    // could be made); under the lock.
    std::u16string Claim(Job& job);
    // Deflates a claimed job and hands its result over; outside the lock.
    void Complete(const std::shared_ptr<Job>& job, const std::u16string& spool, const std::atomic<bool>* stop);

    const std::u16string spool_dir_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::map<std::u16string, std::shared_ptr<Job>> jobs_;  // by path, the latest submission
    std::atomic<bool> stop_{false};
    unsigned spool_count_ = 0;
    bool spool_made_ = false;
    std::thread thread_;  // last: started after everything it uses exists
};

}  // namespace brenvik
