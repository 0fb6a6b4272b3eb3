#pragma once
// An in-memory IniStore for unit tests. Keeps "missing" and "empty" apart, and can refuse
// writes of one key to show where a failing save stops.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/error.h"
#include "common/ini_store.h"

namespace brenvik::test {

class MemoryIni final : public IniStore {
public:
    explicit MemoryIni(std::u16string path = u"C:\\test\\plugin.ini") : path_(std::move(path)) {}

    std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                              const std::u16string& def) override {
        const auto it = values.find({section, key});
        if (it == values.end()) return def;
        return it->second;  // whole, as the real store reads it
    }
    void WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value) override {
        if (refuse_key && *refuse_key == key) throw Error(u"In " + Path() + u" kann nicht geschrieben werden");
        values[{section, key}] = value;
    }
    void DeleteKey(const std::u16string& section, const std::u16string& key) override {
        if (refuse_key && *refuse_key == key) throw Error(u"In " + Path() + u" kann nicht geschrieben werden");
        values.erase({section, key});
    }
    std::u16string Path() const override { return path_; }

    std::optional<std::u16string> Get(const std::u16string& section, const std::u16string& key) const {
        const auto it = values.find({section, key});
        if (it == values.end()) return std::nullopt;
        return it->second;
    }

    std::map<std::pair<std::u16string, std::u16string>, std::u16string> values;
    std::optional<std::u16string> refuse_key;

private:
    std::u16string path_;
};

}  // namespace brenvik::test
