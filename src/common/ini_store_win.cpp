#include <windows.h>

#include "common/error.h"
#include "common/ini_store.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

constexpr DWORD kValueBuffer = 2048;  // values are read up to 2047 characters

class ProfileIni final : public IniStore {
public:
    explicit ProfileIni(std::u16string path) : path_(std::move(path)) {}

    std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                              const std::u16string& def) override {
        wchar_t buf[kValueBuffer];
        const DWORD n =
            GetPrivateProfileStringW(win::wz(section), win::wz(key), win::wz(def), buf, kValueBuffer, win::wz(path_));
        return win::u16(buf, n);
    }

    void WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value) override {
        if (!WritePrivateProfileStringW(win::wz(section), win::wz(key), win::wz(value), win::wz(path_))) {
            throw Error(u"In " + path_ + u" kann nicht geschrieben werden");
        }
    }

    std::u16string Path() const override { return path_; }

private:
    std::u16string path_;
};

}  // namespace

std::unique_ptr<IniStore> OpenProfileIni(const std::u16string& path) { return std::make_unique<ProfileIni>(path); }

}  // namespace brenvik
