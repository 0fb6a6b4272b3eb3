/*
 * Name lookups over the list's name=value lines: IndexOfName finds a line by the text before its
 * first "=" using a letter-case fold, and Values and SetValue build on that index, so all three
 * match names the same way.
 */
#include "cloud/encoding/string_list.h"

namespace brenvik {
namespace {
char16_t fold(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // Latin-1 lower-case letters are folded by subtracting 32 (0xE9 becomes 0xC9); 0xF7 is skipped
    // because it is not a letter, and 0xFF stays as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}
}  // namespace

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

void TStringList::Delete(int Index) {
    if (Index >= 0 && Index < Count()) FLines.erase(FLines.begin() + Index);
}

int TStringList::IndexOfName(const std::u16string& Name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::u16string& line = FLines[i];
        const size_t eq = line.find(u'=');
        // A line without "=" never matches, so bare lines are skipped.
        if (eq != std::u16string::npos && SameTextIgnoringCase(std::u16string_view(line).substr(0, eq), Name)) return i;
    }
    return -1;
}

std::u16string TStringList::Values(const std::u16string& Name) const {
    const int i = IndexOfName(Name);
    if (i < 0) return {};
    // IndexOfName only returns lines that hold a "=", so find cannot miss here; "a=b=c" gives
    // "b=c".
    return FLines[i].substr(FLines[i].find(u'=') + 1);
}

void TStringList::SetValue(const std::u16string& Name, const std::u16string& Value) {
    const int i = IndexOfName(Name);
    // The name is written as the caller gives it, so the stored letter case follows the last
    // SetValue.
    if (Value.empty()) {
        if (i >= 0) Delete(i);
    } else if (i < 0) {
        FLines.push_back(Name + u"=" + Value);
    } else {
        FLines[i] = Name + u"=" + Value;
    }
}

}  // namespace brenvik
