/*
 * Implements the file seam with POSIX calls and std::filesystem for the native build. Writes go
 * through open, write and fsync, so the bytes are on disk before the call returns. Every thrown
 * failure passes through Fail, which turns ENOSPC into DiskFullError and any other code into an
 * Error naming the path. Read, Remove, List and Exists report trouble through their return values
 * instead. SystemFiles hands out one static instance.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "common/disk_full.h"
#include "common/file_ops.h"
#include "common/file_seam.h"
#include "common/text.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char16_t* what, const std::u16string& path, int code) {
    if (code == ENOSPC) throw DiskFullError(FolderOf(path));
    throw Error(std::u16string(what) + u" \"" + path + u"\": " + utf8_to_u16(std::generic_category().message(code)));
}

class NativeFiles final : public FileSeam {
public:
    void WriteFlushed(const std::u16string& path, std::string_view bytes) override {
        // O_TRUNC empties a file being replaced; mode 0644, reduced by the umask, applies only to
        // a newly created file.
        const int fd = ::open(SystemPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) Fail(u"Cannot create file", path, errno);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            // A write of zero bytes would loop forever, so it counts as an I/O error (EIO).
            if (n <= 0) {
                const int code = n < 0 ? errno : EIO;
                ::close(fd);
                Fail(u"Cannot write to file", path, code);
            }
            done += static_cast<size_t>(n);
        }
        const int synced = ::fsync(fd);
        // errno is saved right after fsync because close may change it; when fsync failed its
        // cause is reported, otherwise close's.
        const int code = errno;
        if (::close(fd) != 0 || synced != 0) Fail(u"Cannot write to file", path, synced != 0 ? code : errno);
    }
    void Rename(const std::u16string& from, const std::u16string& to) override {
        std::error_code ec;
        // rename could replace an empty folder at `to`; this check keeps the rule that a folder is
        // never replaced.
        if (fs::is_directory(SystemPath(to), ec)) {
            Fail(u"Cannot rename to", to, EEXIST);
        }
        fs::rename(SystemPath(from), SystemPath(to), ec);
        if (ec) Fail(u"Cannot rename", from, ec.value());
    }
    std::optional<std::string> Read(const std::u16string& path) override {
        std::ifstream in(SystemPath(path), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // An empty file inserts nothing and sets failbit on `bytes`, not on `in`, so it still
        // reads as an empty string; only a bad input stream fails.
        if (in.bad()) return std::nullopt;
        return bytes.str();
    }
    bool Remove(const std::u16string& path) override {
        std::error_code ec;
        fs::remove(SystemPath(path), ec);
        // Success is judged by whether the path is gone afterwards, so a file that was already
        // missing also gives true.
        return !fs::exists(SystemPath(path), ec);
    }
    void RemoveFolder(const std::u16string& folder) override {
        std::error_code ec;
        fs::remove_all(SystemPath(folder), ec);
    }
    std::vector<std::u16string> List(const std::u16string& folder) override {
        std::vector<std::u16string> names;
        std::error_code ec;
        // An error while opening or stepping through the folder ends the listing with the names
        // gathered so far.
        for (fs::directory_iterator it(SystemPath(folder), ec), end; !ec && it != end; it.increment(ec))
            if (!it->is_directory(ec)) names.push_back(utf8_to_u16(it->path().filename().string()));
        return names;
    }
    bool Exists(const std::u16string& path) override {
        std::error_code ec;
        return fs::exists(SystemPath(path), ec);
    }
};

}  // namespace

FileSeam& SystemFiles() {
    // The function-local static is built once, on the first call.
    static NativeFiles files;
    return files;
}

}  // namespace brenvik
