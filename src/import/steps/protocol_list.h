#pragma once
// The import window's protocol list: lines the steps add while logging (DoLog) is on, written
// to "protocol.log" beside the plug-in ini file when the window goes.
#include <string>
#include <vector>

namespace brenvik {

class ProtocolList {
public:
    explicit ProtocolList(bool enabled = false) : enabled_(enabled) {}

    bool Enabled() const { return enabled_; }
    // Adds the line when logging is on.
    void Add(const std::u16string& line);
    const std::vector<std::u16string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

    // Format("%sprotocol.log", folder of the ini file including its delimiter).
    static std::u16string LogPathBeside(const std::u16string& ini_path);
    // Writes the lines (CR LF, ANSI code page) when logging is on and there is at least one;
    // an existing file is replaced. Raises Error when the file cannot be written.
    void WriteLog(const std::u16string& ini_path) const;

private:
    bool enabled_;
    std::vector<std::u16string> lines_;
};

}  // namespace brenvik
