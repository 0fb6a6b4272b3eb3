#pragma once
// The few file operations that state we own is written through: a whole file written and
// flushed, a rename that replaces, a read, a removal and a listing. Each write is one step that
// either happened or not once it returns, so a caller can order its writes to survive a host
// that dies between any two of them. Tests put a seam here that fails or stops at the k-th write.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

class FileSeam {
public:
    virtual ~FileSeam() = default;
    // Creates (or replaces) the file with exactly these bytes and flushes them to the disk
    // before it returns. Throws DiskFullError when the disk is full, brenvik::Error otherwise.
    virtual void WriteFlushed(const std::u16string& path, std::string_view bytes) = 0;
    // Renames a file or a folder in one step; a file already named `to` is replaced (a folder
    // is not). Durable when it returns. Throws brenvik::Error.
    virtual void Rename(const std::u16string& from, const std::u16string& to) = 0;
    // The whole file, or nullopt when it is missing or cannot be read.
    virtual std::optional<std::string> Read(const std::u16string& path) = 0;
    // Removes a file; false when it is still there afterwards.
    virtual bool Remove(const std::u16string& path) = 0;
    // Removes a folder with its files and subfolders; whatever resists stays. A missing folder is fine.
    virtual void RemoveFolder(const std::u16string& folder) = 0;
    // The bare names of the files in a folder (no folders); empty when it is missing.
    virtual std::vector<std::u16string> List(const std::u16string& folder) = 0;
    virtual bool Exists(const std::u16string& path) = 0;
};

// The platform's file system (Win32 in the DLL, std::filesystem natively).
FileSeam& SystemFiles();

// The folder part of a path, without its separator ("" for a bare name).
std::u16string FolderOf(const std::u16string& path);

}  // namespace brenvik
