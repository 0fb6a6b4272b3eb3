#pragma once
// An ordered list of text lines, as the component keeps its request parameters (name=value
// lines) and its scopes.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::u16string> lines) : FLines(lines) {}

    int Count() const { return static_cast<int>(FLines.size()); }
    const std::u16string& operator[](int Index) const { return FLines.at(Index); }
    const std::vector<std::u16string>& Lines() const { return FLines; }

    void Add(const std::u16string& line) { FLines.push_back(line); }
    void Delete(int Index);
    void Clear() { FLines.clear(); }
    void Assign(const TStringList& Source) { FLines = Source.FLines; }

    // Index of the first line whose name (the text before its first "=") equals Name,
    // letter case ignored; -1 when there is none.
    int IndexOfName(const std::u16string& Name) const;
    // The value of the first line named Name, empty when there is none.
    std::u16string Values(const std::u16string& Name) const;
    // Replaces the named line in place, appends Name=Value when there is none, and removes
    // the line when Value is empty.
    void SetValue(const std::u16string& Name, const std::u16string& Value);

    bool operator==(const TStringList&) const = default;

private:
    std::vector<std::u16string> FLines;
};

// Case-insensitive comparison of names (ASCII and the Latin-1 letters).
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace brenvik
