// Native stand-in of the registry's file-type associations: a few common extensions.
#include <string_view>

#include "cloud/encoding/content_type.h"
#include "cloud/encoding/string_list.h"

namespace brenvik {

// The extension must carry its dot: "txt" matches nothing.
std::u16string RegisteredContentType(const std::u16string& extension) {
    static constexpr std::pair<std::u16string_view, std::u16string_view> kTypes[] = {
        {u".txt", u"text/plain"},
        {u".htm", u"text/html"},
        {u".html", u"text/html"},
        {u".xml", u"text/xml"},
        {u".css", u"text/css"},
        {u".json", u"application/json"},
        {u".jpg", u"image/jpeg"},
        {u".jpeg", u"image/jpeg"},
        {u".png", u"image/png"},
        {u".gif", u"image/gif"},
        {u".zip", u"application/x-zip-compressed"},
        {u".pdf", u"application/pdf"},
    };
    // Entries are scanned in table order with SameTextIgnoringCase, and the first match gives the
    // type.
    for (const auto& [ext, type] : kTypes)
        if (SameTextIgnoringCase(ext, extension)) return std::u16string(type);
    // No entry matched. GetMimeType turns this empty result into "application/octet-stream".
    return {};
}

}  // namespace brenvik
