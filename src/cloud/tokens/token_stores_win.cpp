/*
 * Stores tokens on Windows. The ini path goes to OpenProfileIni. The registry store opens or
 * creates its root key under HKEY_CURRENT_USER once, in the constructor, and holds it for its
 * whole lifetime. Each read opens the section subkey for reading only, and each write creates it
 * with full access; the subkey handle is closed by win::unique_hkey when the call ends.
 */
#include <windows.h>

#include <vector>

#include "cloud/tokens/token_stores.h"
#include "common/error.h"
#include "common/text.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

class RegistryStore final : public IniStore {
public:
    explicit RegistryStore(const std::u16string& key) : path_(key) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, win::wz(key), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, root_.put(),
                            nullptr) != ERROR_SUCCESS)
            throw Error(u"Failed to create key " + key);
    }

    std::u16string ReadString(const std::u16string& section, const std::u16string& name,
                              const std::u16string& def) override {
        win::unique_hkey sub;
        // A missing section is no error: the default comes back.
        if (RegOpenKeyExW(root_.get(), win::wz(section), 0, KEY_READ, sub.put()) != ERROR_SUCCESS) return def;
        DWORD type = 0, size = 0;
        // With a null buffer, this first query only reports the type and the size in bytes.
        if (RegQueryValueExW(sub.get(), win::wz(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return def;
        // A value of a non-string type raises instead of falling back to the default.
        if (type != REG_SZ && type != REG_EXPAND_SZ) throw Error(u"Invalid data type for '" + name + u"'");
        // One extra zeroed wchar_t keeps the buffer terminated even when the stored data has no
        // terminator; an odd byte count rounds down.
        std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        if (RegQueryValueExW(sub.get(), win::wz(name), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) !=
            ERROR_SUCCESS)
            throw Error(u"Failed to get data for '" + name + u"'");
        // Data after an embedded terminator is dropped.
        return win::u16(buf.data());  // up to the first terminator
    }

    void WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value) override {
        win::unique_hkey sub;
        if (RegCreateKeyExW(root_.get(), win::wz(section), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(),
                            nullptr) != ERROR_SUCCESS)
            throw Error(u"Failed to create key " + section);
        // The size is in bytes and counts the terminator: 5 characters give 12 bytes.
        const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
        if (RegSetValueExW(sub.get(), win::wz(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) !=
            ERROR_SUCCESS)
            throw Error(u"Failed to set data for '" + name + u"'");
    }

    std::u16string Path() const override { return path_; }

private:
    std::u16string path_;
    win::unique_hkey root_;
};

}  // namespace

std::unique_ptr<IniStore> OpenTokenIni(const std::u16string& path) { return OpenProfileIni(path); }

std::unique_ptr<IniStore> OpenTokenRegistry(const std::u16string& key) { return std::make_unique<RegistryStore>(key); }

}  // namespace brenvik
