#pragma once
// The name of the lock that one import call of a host user holds: a mutex in the session's
// namespace, named by a digest of the user's sync folder (any length and letter fits a name).
#include <string>

namespace brenvik {

// "Local\BrenvikImport-" + the MD5 of the folder's path (ASCII letters folded to upper case,
// as the file system compares them) in lower-case hex.
std::u16string ImportLockName(const std::u16string& sync_dir);

}  // namespace brenvik
