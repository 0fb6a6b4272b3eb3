#pragma once
// The decisions of the sync-folder listing and removal, apart from the file system calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

constexpr uint32_t kAttrDirectoryOnly = 16;  // the directory attribute and nothing else
constexpr uint32_t kAttrStubborn = 39;       // read-only, hidden, system and archive
constexpr uint32_t kAttrArchiveOnly = 32;
constexpr size_t kShortestRemovablePath = 5;  // guards against removing a drive root

// An enumerated entry is listed unless it is "." or "..", or a plain directory (attribute
// exactly 16). A folder with further attribute bits is listed.
bool ListsEntry(std::u16string_view name, uint32_t attributes);

// Entries whose attributes are exactly 39 get 32 before they are erased.
inline bool NeedsAttributeReset(uint32_t attributes) { return attributes == kAttrStubborn; }

inline bool RemovablePath(std::u16string_view path) { return path.size() >= kShortestRemovablePath; }

// The root of the path's drive: "C:\" for "C:\x", "\\server\share\" for a UNC path, and "\"
// (the current drive's root) for a path without a drive.
std::u16string DriveRoot(std::u16string_view path);

}  // namespace brenvik
