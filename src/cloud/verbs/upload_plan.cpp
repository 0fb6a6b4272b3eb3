/*
 * Turns an upload command into a plan without touching the network: the verb, the headers to add
 * in order, and the texts framing the file's bytes, and resolves which local file is sent.
 * PlanUpload picks raw body headers for hcPost and hcPut, one combined multipart header block for
 * the multipart commands, and nothing for hcPutNoHeader. TotalLength then adds opening, multipart
 * customdata, file size and closing into the length the upload announces before writing.
 */
#include "cloud/verbs/upload_plan.h"

#include "common/text_helpers.h"

namespace brenvik {
namespace {
// The boundary here matches the opening and closing texts, so all three must change together.
constexpr char16_t kFormData[] = u"Content-Type: multipart/form-data; boundary=AaB03x\r\n";
constexpr char16_t kRelated[] = u"Content-Type: multipart/related; boundary=AaB03x\r\n";
constexpr char kClosing[] = "\r\n--AaB03x--\r\n";

// hcPost and hcPut: the caller's headers, then length, type and encoding of the raw body.
std::vector<UploadHeader> raw_headers(const std::u16string& header_text, int32_t file_size, uint32_t own_flags) {
    std::vector<UploadHeader> headers;
    if (!header_text.empty()) headers.push_back({header_text, kAddReqAdd});
    headers.push_back({u"Content-Length: " + int_to_u16(file_size), own_flags});
    headers.push_back({u"Content-Type: application/octet-stream", own_flags});
    headers.push_back({u"Content-Transfer-Encoding: binary", own_flags});
    return headers;
}
}  // namespace

// A raw hcPut of a 500-byte file has empty opening and closing and ignores customdata, so the
// total is 500.
int64_t UploadPlan::TotalLength(const std::string& customdata, int64_t file_size) const {
    const int64_t custom = multipart ? static_cast<int64_t>(customdata.size()) : 0;
    return static_cast<int64_t>(opening.size()) + custom + file_size + static_cast<int64_t>(closing.size());
}

std::u16string ExtractURLFileName(const std::u16string& url) {
    std::u16string name = url.substr(url.rfind(u'/') + 1);  // npos + 1 == 0: the whole text
    // "a/b\c.fit" becomes "b\c.fit" after the slash, then "c.fit".
    return name.substr(name.rfind(u'\\') + 1);
}

std::u16string JoinPath(const std::u16string& dir, const std::u16string& name) {
    if (dir.empty()) return name;
    // Avoids a doubled backslash when dir already ends in one.
    if (dir.back() == u'\\') return dir + name;
    return dir + u'\\' + name;
}

std::u16string UploadFilePath(const std::u16string& url, const std::u16string& tgtdir, const std::u16string& tgtfn) {
    return JoinPath(tgtdir, tgtfn.empty() ? ExtractURLFileName(url) : tgtfn);
}

std::u16string UploadVerb(THTTPCommand command) {
    switch (command) {
    case hcPost:
    case hcPostMultiPart:
    case hcPostMultiPartRelated: return u"POST";
    case hcPut:
    case hcPutMultiPart:
    case hcPutNoHeader: return u"PUT";
    }
    // Reached only by a value outside the listed commands, which then gets PUT.
    return u"PUT";
}

UploadPlan PlanUpload(THTTPCommand command, const std::u16string& header_text, int32_t file_size) {
    UploadPlan plan;
    plan.verb = UploadVerb(command);
    switch (command) {
    // hcPost adds its own headers with replace, so a caller header of the same name gives way;
    // hcPut only adds them.
    case hcPost: plan.headers = raw_headers(header_text, file_size, kAddReqAdd | kAddReqReplace); break;
    case hcPut: plan.headers = raw_headers(header_text, file_size, kAddReqAdd); break;
    case hcPostMultiPart:
    case hcPutMultiPart:
        // Caller headers and the multipart Content-Type go in as one block closed by a blank line.
        plan.headers.push_back({header_text + kFormData + u"\r\n", kAddReqAdd});
        plan.opening = "--AaB03x\r\n";
        plan.closing = kClosing;
        plan.multipart = true;
        break;
    case hcPostMultiPartRelated:
        plan.headers.push_back({header_text + kRelated + u"\r\n", kAddReqAdd});
        // The opening here is a bare line break rather than the boundary line used by the
        // form-data commands.
        plan.opening = "\r\n";
        plan.closing = kClosing;
        plan.multipart = true;
        break;
    // No headers and no framing: the body is the file alone.
    case hcPutNoHeader: break;
    }
    return plan;
}

}  // namespace brenvik
