/*
 * Builds the message for a failed call on a file. A held file gets its own message naming only the
 * path; any other cause also carries the system's words.
 */
#include "common/file_error.h"

#include <utility>

namespace brenvik {

Status FileErrorStatus(const std::u16string& path, bool held, const std::u16string& system_text) {
    if (held) return Status(StatusId::kFileHeld, {path});
    return Status(StatusId::kFileFailed, {path, system_text});
}

FileError::FileError(std::u16string path, bool held, const std::u16string& system_text)
    : Error(FileErrorStatus(path, held, system_text)), path_(std::move(path)), held_(held) {}

}  // namespace brenvik
