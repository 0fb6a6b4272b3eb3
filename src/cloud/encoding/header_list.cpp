/*
 * Appends entries and joins them as name, ": ", value with no separator added, so line breaks come
 * only from the values.
 */
#include "cloud/encoding/header_list.h"

namespace brenvik {

void AddHeader(THeaderList& Headers, const std::u16string& header, const std::u16string& value) {
    Headers.push_back(THeaderItem{header, value});
}

std::u16string HeaderText(const THeaderList& Headers) {
    std::u16string text;
    for (const auto& h : Headers) {
        text += h.header;
        text += u": ";
        text += h.value;
    }
    // An empty list gives empty text.
    return text;
}

}  // namespace brenvik
