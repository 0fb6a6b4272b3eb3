#include "cloud/encoding/redact.h"

#include <cstring>

namespace brenvik {
namespace {

// Header names whose value is a credential, lower case with their colon.
constexpr std::string_view kCredentialHeaders[] = {"authorization:", "proxy-authorization:"};

template <typename C>
bool IsNameChar(C c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

template <typename C>
bool IsLetter(C c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename C>
bool IsBlank(C c) {
    return c == ' ' || c == '\t';
}

template <typename C>
bool IsSpace(C c) {
    return IsBlank(c) || c == '\r' || c == '\n';
}

// Where a form or query value ends.
template <typename C>
bool EndsFormValue(C c) {
    return IsSpace(c) || c == '&' || c == '#' || c == '"' || c == '\'' || c == ';' || c == ',' || c == '<' || c == '>';
}

// Where a header value ends: its line, or the string that holds it.
template <typename C>
bool EndsHeaderValue(C c) {
    return c == '\r' || c == '\n' || c == '"';
}

// Where a JSON value that is no string ends.
template <typename C>
bool EndsBareValue(C c) {
    return IsSpace(c) || c == ',' || c == '}' || c == ']';
}

// Whether `word` (lower case) stands at `at`, compared without case.
template <typename C>
bool WordAt(std::basic_string_view<C> text, size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        C c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<C>(c + ('a' - 'A'));
        if (c != static_cast<C>(word[i])) return false;
    }
    return true;
}

template <typename C>
class Redactor {
public:
    using View = std::basic_string_view<C>;
    explicit Redactor(View text) : text_(text) { out_.reserve(text.size()); }

    std::basic_string<C> Run() {
        while (i_ < text_.size()) {
            const bool boundary = i_ == 0 || !IsNameChar(text_[i_ - 1]);
            if (!(boundary && (Header() || Form())) && !(text_[i_] == '"' && Json())) out_.push_back(text_[i_++]);
        }
        return std::move(out_);
    }

private:
    // Copies text up to `to`, then the mark; continues at `resume`.
    void Hide(size_t to, size_t resume) {
        out_.append(text_.substr(i_, to - i_));
        out_.append(kHiddenMark, kHiddenMark + std::strlen(kHiddenMark));
        i_ = resume;
    }

    // `Authorization: Bearer t` -> `Authorization: Bearer <hidden>`.
    bool Header() {
        for (const std::string_view name : kCredentialHeaders) {
            if (!WordAt(text_, i_, name)) continue;
            size_t j = i_ + name.size();
            while (j < text_.size() && IsBlank(text_[j])) ++j;
            // The scheme is a word with blanks after it; without them the value is all credential.
            size_t k = j;
            while (k < text_.size() && IsLetter(text_[k])) ++k;
            if (k > j && k < text_.size() && IsBlank(text_[k])) {
                while (k < text_.size() && IsBlank(text_[k])) ++k;
                j = k;
            }
            size_t end = j;
            while (end < text_.size() && !EndsHeaderValue(text_[end])) ++end;
            if (end == j) return false;  // no value: nothing to hide
            Hide(j, end);
            return true;
        }
        return false;
    }

    // `code=abc` -> `code=<hidden>` for a secret name standing alone.
    bool Form() {
        for (const std::string_view name : kSecretNames) {
            const size_t eq = i_ + name.size();
            if (!WordAt(text_, i_, name) || eq >= text_.size() || text_[eq] != '=') continue;
            size_t end = eq + 1;
            while (end < text_.size() && !EndsFormValue(text_[end])) ++end;
            if (end == eq + 1) return false;
            Hide(eq + 1, end);
            return true;
        }
        return false;
    }

    // `"access_token": "t"` -> `"access_token": "<hidden>"`; a value that is no string is hidden whole.
    bool Json() {
        for (const std::string_view name : kSecretNames) {
            if (Json(name)) return true;
        }
        return Json("authorization");
    }

    bool Json(std::string_view name) {
        const size_t close = i_ + 1 + name.size();
        if (!WordAt(text_, i_ + 1, name) || close >= text_.size() || text_[close] != '"') return false;
        size_t j = close + 1;
        while (j < text_.size() && IsSpace(text_[j])) ++j;
        if (j >= text_.size() || text_[j] != ':') return false;
        ++j;
        while (j < text_.size() && IsSpace(text_[j])) ++j;
        if (j >= text_.size()) return false;
        if (text_[j] == '"') {
            size_t k = j + 1;
            while (k < text_.size() && text_[k] != '"') k += text_[k] == '\\' ? 2 : 1;
            if (k >= text_.size()) {  // unterminated: hidden to the end
                Hide(j + 1, text_.size());
                return true;
            }
            Hide(j + 1, k);  // the closing quote is copied next
            return true;
        }
        size_t end = j;
        while (end < text_.size() && !EndsBareValue(text_[end])) ++end;
        if (end == j) return false;
        Hide(j, end);
        return true;
    }

    View text_;
    size_t i_ = 0;
    std::basic_string<C> out_;
};

bool IsCredentialHeader(const std::u16string& name) {
    std::u16string trimmed = name;
    while (!trimmed.empty() && IsSpace(trimmed.back())) trimmed.pop_back();
    while (!trimmed.empty() && IsSpace(trimmed.front())) trimmed.erase(trimmed.begin());
    trimmed += u':';
    for (const std::string_view header : kCredentialHeaders)
        if (trimmed.size() == header.size() && WordAt(std::u16string_view(trimmed), 0, header)) return true;
    return false;
}

}  // namespace

std::string RedactSecrets(std::string_view text) { return Redactor<char>(text).Run(); }

std::u16string RedactSecrets(std::u16string_view text) { return Redactor<char16_t>(text).Run(); }

THeaderList RedactHeaders(const THeaderList& headers) {
    THeaderList shown;
    shown.reserve(headers.size());
    for (const THeaderItem& item : headers) {
        if (!IsCredentialHeader(item.header)) {
            shown.push_back({item.header, RedactSecrets(item.value)});
            continue;
        }
        // The value as the header text would carry it, redacted as a header line is.
        const std::u16string line = RedactSecrets(u"Authorization: " + item.value);
        shown.push_back({item.header, line.substr(std::char_traits<char16_t>::length(u"Authorization: "))});
    }
    return shown;
}

}  // namespace brenvik
