#pragma once
// The transcript of a run: one "kind: text" line per observation, written at once, and the
// rules that react to it (clicks armed by a text, the ready mark for outside captures).
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

namespace host {

std::string ToUtf8(const std::wstring& s);
// One line per observation: backslash, CR, LF and TAB become \\, \r, \n, \t.
std::wstring EscapeText(const std::wstring& s);
// Caption as the user reads it: '&' marks the mnemonic, "&&" is a literal '&'.
std::wstring StripMnemonic(const std::wstring& s);

class Transcript {
public:
    using Sink = std::function<void(const std::string& line)>;
    explicit Transcript(Sink sink);

    void SetClickRules(std::vector<ClickRule> rules);
    void SetReadyWhen(std::wstring text);

    // Writes "kind: text" and arms every rule whose text the line contains.
    void Emit(const std::wstring& kind, const std::wstring& text);

    // Rules that are armed and not yet carried out, in the order given, with their index.
    std::vector<std::pair<size_t, ClickRule>> ArmedActions() const;
    void MarkDone(size_t index);

    // The ready text has appeared and "ready" was not yet written.
    bool ReadyDue() const { return ready_seen_ && !ready_written_; }
    bool ReadySeen() const { return ready_seen_; }
    bool ReadyWritten() const { return ready_written_; }
    void MarkReadyWritten() { ready_written_ = true; }

private:
    struct Rule {
        ClickRule click;
        bool armed = false;
        bool done = false;
    };
    Sink sink_;
    std::vector<Rule> rules_;
    std::wstring ready_when_;
    bool ready_seen_ = false;
    bool ready_written_ = false;
};

// Remembers the last text reported per (window, kind) so only changes are written; entries
// of windows not seen in a pass are forgotten, so a window that comes back is reported again.
class ChangeTracker {
public:
    using Key = std::pair<std::uintptr_t, std::wstring>;
    void BeginPass() { seen_.clear(); }
    // True when the text differs from what was last reported for the key.
    bool Changed(const Key& key, const std::wstring& text);
    void EndPass();

private:
    std::map<Key, std::wstring> last_;
    std::set<Key> seen_;
};

}  // namespace host
