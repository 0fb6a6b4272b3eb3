// Splitting an address into its server and its path, and the content type of a file name.
#include "cloud/encoding/content_type.h"
#include "cloud/client/service_client.h"

namespace brenvik {
namespace {

std::u16string after_scheme(const std::u16string& url) {
    const size_t p = url.find(u"://");
    return p == std::u16string::npos ? url : url.substr(p + 3);
}

}  // namespace

std::u16string TServiceClient::ExtractServer(const std::u16string& url) const {
    std::u16string s = after_scheme(url);
    const size_t at = s.find(u'@');
    const size_t slash = s.find(u'/');
    // User information counts only when a "/" follows it.
    if (at != std::u16string::npos && slash != std::u16string::npos && at < slash) s.erase(0, at + 1);
    const size_t first_slash = s.find(u'/');
    if (first_slash != std::u16string::npos) s.erase(first_slash);
    return s;
}

std::u16string TServiceClient::RemoveServer(const std::u16string& url) const {
    std::u16string s = after_scheme(url);
    const size_t at = s.find(u'@');
    if (at != std::u16string::npos) s.erase(0, at + 1);
    const size_t slash = s.find(u'/');
    if (slash != std::u16string::npos) s.erase(0, slash);
    return s;
}

std::u16string TServiceClient::GetMimeType(const std::u16string& FileName) const {
    // The extension runs from the last "." that follows the last "\" or ":".
    std::u16string extension;
    const size_t p = FileName.find_last_of(u".\\:");
    if (p != std::u16string::npos && FileName[p] == u'.') extension = FileName.substr(p);
    const std::u16string type = extension.empty() ? std::u16string() : RegisteredContentType(extension);
    return type.empty() ? u"application/octet-stream" : type;
}

}  // namespace brenvik
