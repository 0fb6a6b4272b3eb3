/*
 * Emit escapes each observation, writes it through the sink as one UTF-8 line, and then checks the
 * written line for rule triggers and the ready text. An armed rule stays in ArmedActions until the
 * caller carries it out and calls MarkDone. After that, Emit never arms it again. ChangeTracker
 * stands apart: the caller brackets each scan with BeginPass and EndPass and asks Changed for each
 * key in between.
 */
#include "transcript.h"

namespace host {

std::string ToUtf8(const std::wstring& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = static_cast<uint16_t>(s[i]);
        // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
            const uint32_t lo = static_cast<uint16_t>(s[i + 1]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        // A lone high or low surrogate becomes U+FFFD here, so every branch below encodes a valid
        // scalar value.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // unpaired surrogate
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring EscapeText(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'\r': out += L"\\r"; break;
        case L'\n': out += L"\\n"; break;
        case L'\t': out += L"\\t"; break;
        default: out += c;
        }
    }
    return out;
}

std::wstring StripMnemonic(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&') {
            // "Sa&ve && &Quit" becomes "Save & Quit". A trailing lone '&' is dropped.
            if (i + 1 < s.size() && s[i + 1] == L'&') {
                out += L'&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

Transcript::Transcript(Sink sink) : sink_(std::move(sink)) {}

void Transcript::SetClickRules(std::vector<ClickRule> rules) {
    rules_.clear();
    for (ClickRule& r : rules) rules_.push_back(Rule{std::move(r)});
}

void Transcript::SetReadyWhen(std::wstring text) { ready_when_ = std::move(text); }

void Transcript::Emit(const std::wstring& kind, const std::wstring& text) {
    const std::wstring line = kind + L": " + EscapeText(text);
    sink_(ToUtf8(line));
    for (Rule& r : rules_) {
        // The match runs on the escaped line, "kind: " prefix included, so a `when` can name the
        // kind and must spell a newline as \n. An empty `when` arms on the first line.
        if (!r.done && line.find(r.click.when) != std::wstring::npos) r.armed = true;
    }
    // ready_seen_ is never cleared, so the ready text needs to appear only once.
    if (!ready_when_.empty() && line.find(ready_when_) != std::wstring::npos) ready_seen_ = true;
}

std::vector<std::pair<size_t, ClickRule>> Transcript::ArmedActions() const {
    std::vector<std::pair<size_t, ClickRule>> out;
    for (size_t i = 0; i < rules_.size(); ++i) {
        if (rules_[i].armed && !rules_[i].done) out.emplace_back(i, rules_[i].click);
    }
    return out;
}

void Transcript::MarkDone(size_t index) {
    if (index < rules_.size()) rules_[index].done = true;
}

bool ChangeTracker::Changed(const Key& key, const std::wstring& text) {
    // The key counts as seen even when its text is unchanged, so EndPass keeps it.
    seen_.insert(key);
    auto it = last_.find(key);
    if (it != last_.end() && it->second == text) return false;
    last_[key] = text;
    return true;
}

void ChangeTracker::EndPass() {
    // Keys not seen since BeginPass are dropped, so their next Changed returns true.
    for (auto it = last_.begin(); it != last_.end();) {
        if (seen_.count(it->first))
            ++it;
        else
            it = last_.erase(it);
    }
}

}  // namespace host
