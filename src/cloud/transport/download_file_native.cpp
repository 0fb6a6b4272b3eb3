/*
 * Writes downloads with C stdio on the native build. The sink opens the file in binary write mode,
 * truncating any file of that name. After a failed call, errno chooses the error: DiskFullError
 * for ENOSPC or EDQUOT, a plain I/O error otherwise. Removing and renaming go through
 * std::filesystem with error codes rather than exceptions.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "cloud/transport/download_file.h"

#include "common/file_seam.h"
#include "common/error.h"
#include "common/file_ops.h"
#include "common/text.h"

namespace brenvik {
namespace {

class NativeSink final : public DownloadSink {
public:
    explicit NativeSink(const std::u16string& path) : path_(path) {
        file_ = std::fopen(SystemPath(path).string().c_str(), "wb");
        if (!file_) Raise();
    }
    ~NativeSink() override {
        // Closes the file only when Close did not run; any error here is ignored.
        if (file_) std::fclose(file_);
    }
    void Write(const char* data, size_t size) override {
        if (size != 0 && std::fwrite(data, 1, size, file_) != size) Raise();
    }
    void Close() override {
        // The buffered tail is written here: a full disk may show only now.
        const int result = std::fclose(file_);
        // Cleared before any raise, so the destructor never closes the same file again.
        file_ = nullptr;
        if (result != 0) Raise();
    }

private:
    [[noreturn]] void Raise() const {
        if (errno == ENOSPC || errno == EDQUOT) throw DiskFullError(FolderOf(path_));
        throw Error(u"I/O Error writing " + path_);
    }
    std::u16string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace

std::unique_ptr<DownloadSink> OpenDownloadFile(const std::u16string& path) {
    return std::make_unique<NativeSink>(path);
}

void RemoveDownloadFile(const std::u16string& path) {
    std::error_code ec;
    // A missing file makes remove return false without setting ec, so it is no failure.
    std::filesystem::remove(SystemPath(path), ec);
    if (ec) throw Error(u"I/O Error removing " + path);
}

void RenameDownloadFile(const std::u16string& from, const std::u16string& to) {
    std::error_code ec;
    // A failure of the existence check itself also raises, so a name that cannot be checked is
    // never used.
    if (std::filesystem::exists(SystemPath(to), ec) || ec) throw Error(u"I/O Error renaming to " + to);
    std::filesystem::rename(SystemPath(from), SystemPath(to), ec);
    if (ec) throw Error(u"I/O Error renaming to " + to);
}

}  // namespace brenvik
