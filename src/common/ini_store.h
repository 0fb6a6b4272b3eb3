#pragma once
// Key-by-key access to an ini file, as the platform's profile-string functions give it:
// every call opens, reads or writes, and closes; nothing is cached between calls.
#include <cstdint>
#include <memory>
#include <string>

namespace brenvik {

// The longest value read (16 M characters): a longer one raises rather than being cut.
inline constexpr uint32_t kMaxIniValueChars = 16u << 20;

class IniStore {
public:
    virtual ~IniStore() = default;
    // A missing file, section or key gives the default; values are read whole, up to
    // kMaxIniValueChars characters (a longer one raises Error).
    virtual std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                                      const std::u16string& def) = 0;
    // Throws brenvik::Error("In <path> kann nicht geschrieben werden") when the key cannot be written.
    virtual void WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value) = 0;
    // Removes the key from the section (a missing key is fine); a store that cannot remove a
    // key empties it. Throws as WriteString does.
    virtual void DeleteKey(const std::u16string& section, const std::u16string& key) { WriteString(section, key, u""); }
    virtual std::u16string Path() const = 0;
};

// The profile-string implementation (GetPrivateProfileStringW / WritePrivateProfileStringW);
// only in the DLL build.
std::unique_ptr<IniStore> OpenProfileIni(const std::u16string& path);

}  // namespace brenvik
