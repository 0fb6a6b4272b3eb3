#pragma once
// Request header lists: entries are joined as name, ": ", value with nothing between them, so
// every value that another entry follows ends with "\r\n" itself.
#include <string>
#include <vector>

namespace brenvik {

struct THeaderItem {
    std::u16string header;
    std::u16string value;
};
using THeaderList = std::vector<THeaderItem>;

// The only way the system builds header lists: appends one entry.
void AddHeader(THeaderList& Headers, const std::u16string& header, const std::u16string& value);
// The header text handed to the platform.
std::u16string HeaderText(const THeaderList& Headers);

}  // namespace brenvik
