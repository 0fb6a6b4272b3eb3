#include "win/import_lock_win.h"

#include <windows.h>

#include <mutex>
#include <set>

#include "common/wide_win.h"

namespace brenvik::win {
namespace {

std::mutex held_mutex;
std::set<std::u16string> held;  // the names this process holds

}  // namespace

std::unique_ptr<ImportLock> ImportLock::TryTake(const std::u16string& name) {
    {
        std::lock_guard<std::mutex> lock(held_mutex);
        if (!held.insert(name).second) return nullptr;
    }
    // Whatever keeps the mutex from being made or owned counts as held: waiting is safe, two
    // imports at once are not.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wz(name));
    if (mutex) {
        const DWORD waited = WaitForSingleObject(mutex, 0);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            return std::unique_ptr<ImportLock>(new ImportLock(mutex, name));
        CloseHandle(mutex);
    }
    std::lock_guard<std::mutex> lock(held_mutex);
    held.erase(name);
    return nullptr;
}

ImportLock::ImportLock(void* mutex, std::u16string name) : mutex_(mutex), name_(std::move(name)) {}

ImportLock::~ImportLock() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    std::lock_guard<std::mutex> lock(held_mutex);
    held.erase(name_);
}

}  // namespace brenvik::win
