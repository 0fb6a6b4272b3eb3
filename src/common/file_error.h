#pragma once
// A call on one of our own files failed (not for a full disk, which has its own message): the
// message names the file, and for a file another program held longer than we wait, says so.
#include <string>

#include "common/error.h"

namespace brenvik {

// `system_text` is the system's own words for the cause (unused for a held file).
Status FileErrorStatus(const std::u16string& path, bool held, const std::u16string& system_text);

class FileError : public Error {
public:
    FileError(std::u16string path, bool held, const std::u16string& system_text);
    const std::u16string& path() const { return path_; }
    bool held() const { return held_; }

private:
    std::u16string path_;
    bool held_;
};

}  // namespace brenvik
