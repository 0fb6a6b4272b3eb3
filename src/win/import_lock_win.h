#pragma once
// One import per host user at a time, across processes: a named mutex in the session's
// namespace. A second taker in this process is refused too (a mutex alone would let the thread
// that holds it take it again).
#include <memory>
#include <string>

namespace brenvik::win {

class ImportLock {
public:
    // The lock named `name` (a "Local\..." mutex name), or null while another call holds it
    // (in this process or another). A holder that died without releasing it does not block.
    static std::unique_ptr<ImportLock> TryTake(const std::u16string& name);
    ~ImportLock();  // released on the thread that took it
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;

private:
    ImportLock(void* mutex, std::u16string name);
    void* mutex_;
    std::u16string name_;
};

}  // namespace brenvik::win
