#pragma once
// Where a download's bytes go: written into their file as they arrive, so that memory never
// holds more than one block of a file, whatever its size.
#include <cstddef>
#include <memory>
#include <string>

#include "common/disk_full.h"
#include "common/error.h"

namespace brenvik {

// One file being written. Write and Close raise DiskFullError for a full disk and the
// platform's input/output error otherwise; the file is closed when the sink goes.
class DownloadSink {
public:
    virtual ~DownloadSink() = default;
    virtual void Write(const char* data, size_t size) = 0;
    virtual void Close() = 0;
};

// Creates the file (replacing one of the same name) and the sink that writes it.
std::unique_ptr<DownloadSink> OpenDownloadFile(const std::u16string& path);
// Removes the file a download would have written (a redirect is no file); a missing file is
// no failure.
void RemoveDownloadFile(const std::u16string& path);
// Gives a whole file its final name; raises when that name is taken or the rename fails, so a
// file is never replaced.
void RenameDownloadFile(const std::u16string& from, const std::u16string& to);

}  // namespace brenvik
