// Native stand-ins of the ini file and the registry: process-wide in-memory stores keyed by
// path, section and name, with the ini layer's read limit of 2,047 characters.
#include <map>
#include <mutex>

#include "cloud/tokens/token_stores.h"

namespace brenvik {
namespace {

using Values = std::map<std::u16string, std::u16string>;
using Sections = std::map<std::u16string, Values>;

// Each backing has its own mutex and map, so ini paths and registry keys never share entries.
struct Backing {
    std::mutex lock;
    std::map<std::u16string, Sections> files;
};

// Function-local statics are built once, and their construction is thread-safe.
Backing& backing(bool registry) {
    static Backing ini, reg;
    return registry ? reg : ini;
}

// Names are case-insensitive in both stores.
std::u16string folded(const std::u16string& s) {
    // Only ASCII a-z is folded to upper case; other letters keep their case and so stay distinct.
    std::u16string out = s;
    for (auto& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return out;
}

class MemoryStore final : public IniStore {
public:
    MemoryStore(const std::u16string& path, bool registry) : path_(path), registry_(registry) {}

    std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                              const std::u16string& def) override {
        Backing& b = backing(registry_);
        std::lock_guard<std::mutex> guard(b.lock);
        // operator[] creates an empty entry for the path even on a read that finds nothing.
        auto& sections = b.files[folded(path_)];
        auto s = sections.find(folded(section));
        if (s == sections.end()) return def;
        auto v = s->second.find(folded(key));
        if (v == s->second.end()) return def;
        // Only ini reads are cut to 2,047 characters. Writes keep the whole value, so a longer ini
        // value reads back shorter than it was written.
        return registry_ ? v->second : v->second.substr(0, 2047);
    }

    void WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value) override {
        Backing& b = backing(registry_);
        std::lock_guard<std::mutex> guard(b.lock);
        // Creates the section and name as needed and replaces any earlier value.
        b.files[folded(path_)][folded(section)][folded(key)] = value;
    }

    std::u16string Path() const override { return path_; }

private:
    std::u16string path_;
    bool registry_;
};

}  // namespace

std::unique_ptr<IniStore> OpenTokenIni(const std::u16string& path) {
    return std::make_unique<MemoryStore>(path, false);
}

std::unique_ptr<IniStore> OpenTokenRegistry(const std::u16string& key) {
    return std::make_unique<MemoryStore>(key, true);
}

}  // namespace brenvik
