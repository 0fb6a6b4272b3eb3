#include <windows.h>

#include <algorithm>
#include <string>

#include "common/error.h"
#include "common/file_hold_win.h"
#include "common/ini_store.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

// A value is read into a buffer of this many characters first, and into one twice as large
// until it fits (the function fills a buffer that is too small to its last character but one).
constexpr DWORD kFirstValueBuffer = 2048;

class ProfileIni final : public IniStore {
public:
    explicit ProfileIni(std::u16string path) : path_(std::move(path)) {}

    std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                              const std::u16string& def) override {
        // Room for the longest value, its terminator and one more: a value that fills the
        // buffer to its last character but one may have been cut.
        constexpr DWORD kLastBuffer = kMaxIniValueChars + 2;
        std::wstring buf;
        for (DWORD size = kFirstValueBuffer;; size = std::min(size * 2, kLastBuffer)) {
            buf.resize(size);
            const DWORD n = GetPrivateProfileStringW(win::wz(section), win::wz(key), win::wz(def), buf.data(), size,
                                                     win::wz(path_));
            if (n + 1 < size) return win::u16(buf.data(), n);
            if (size == kLastBuffer)
                throw Error(u"The value " + key + u" in " + path_ + u" is longer than " +
                            win::u16(std::to_wstring(kMaxIniValueChars).c_str()) + u" characters");
        }
    }

    void WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value) override {
        if (!RetryWhileHeld([&] {
                return WritePrivateProfileStringW(win::wz(section), win::wz(key), win::wz(value), win::wz(path_)) !=
                       FALSE;
            })) {
            throw Error(u"In " + path_ + u" kann nicht geschrieben werden");
        }
    }

    void DeleteKey(const std::u16string& section, const std::u16string& key) override {
        if (!RetryWhileHeld(
                [&] { return WritePrivateProfileStringW(win::wz(section), win::wz(key), nullptr, win::wz(path_)) != FALSE; }))
            throw Error(u"In " + path_ + u" kann nicht geschrieben werden");
    }

    std::u16string Path() const override { return path_; }

private:
    std::u16string path_;
};

}  // namespace

std::unique_ptr<IniStore> OpenProfileIni(const std::u16string& path) { return std::make_unique<ProfileIni>(path); }

}  // namespace brenvik
