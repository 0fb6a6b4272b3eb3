#pragma once
// Small file operations on the system's (Windows) paths. Natively a backslash counts as a
// folder separator, so portable code can be tested with the same paths.
#include <filesystem>
#include <string>

namespace brenvik {

// Deletes a file; a failure is ignored (it may not exist).
void RemoveFileQuietly(const std::u16string& path);

// The path for the standard library's file streams (natively with the backslashes turned).
std::filesystem::path SystemPath(const std::u16string& path);

// Waits while another program holds the file without sharing it for reading (within the wait
// budget of file_hold.h); false when it is still held then. A missing file is not held.
bool AwaitFileFree(const std::u16string& path);

// Whether a file or folder of that name exists (false when that cannot be told).
bool PathExists(const std::u16string& path);

// Appends a backslash unless the text is empty or already ends in one.
std::u16string AddBackslash(const std::u16string& s);

}  // namespace brenvik
