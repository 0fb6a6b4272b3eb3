#pragma once
// The decisions of the file upload that need no network: which local file, which verb,
// which headers and which texts frame the file's bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/client/service_client.h"

namespace brenvik {

// HTTP_ADDREQ_FLAG_ADD and HTTP_ADDREQ_FLAG_REPLACE of the internet library.
inline constexpr uint32_t kAddReqAdd = 0x20000000;
inline constexpr uint32_t kAddReqReplace = 0x80000000;
// INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT
inline constexpr uint32_t kUploadFlags = 0x04800000 | kNoAutoRedirect;
inline constexpr size_t kUploadBlock = 4096;

struct UploadHeader {
    std::u16string text;
    uint32_t flags;
};

struct UploadPlan {
    std::u16string verb;
    std::vector<UploadHeader> headers;  // added in this order
    std::string opening;                // body: opening + customdata + file + closing (multipart)
    std::string closing;
    bool multipart = false;  // customdata is sent only for multipart commands

    // Body length for a file of file_size bytes.
    int64_t TotalLength(const std::string& customdata, int64_t file_size) const;
};

// The text after the last "/" and then after the last "\" (a query stays attached).
std::u16string ExtractURLFileName(const std::u16string& url);
// name alone, dir + name when dir ends in "\", otherwise dir + "\" + name.
std::u16string JoinPath(const std::u16string& dir, const std::u16string& name);
// The local file of an upload: tgtfn, or the url's file name when tgtfn is empty, in tgtdir.
std::u16string UploadFilePath(const std::u16string& url, const std::u16string& tgtdir, const std::u16string& tgtfn);

// "POST" for the post commands, "PUT" for the put commands.
std::u16string UploadVerb(THTTPCommand command);
UploadPlan PlanUpload(THTTPCommand command, const std::u16string& header_text, int32_t file_size);

}  // namespace brenvik
