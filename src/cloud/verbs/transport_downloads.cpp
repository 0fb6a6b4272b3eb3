// The downloads over the transport: text, file and stream. No status decides anything here,
// but a redirect (3xx, never followed): its body is not read, and a file download leaves no
// file. The callers that need the status ask for it.
#include <exception>
#include <string>

#include "cloud/transport/body_read.h"
#include "cloud/transport/download_file.h"
#include "cloud/transport/request_verbs.h"
#include "cloud/client/service_client.h"
#include "cloud/transport/transport_limits.h"
#include "common/text.h"

namespace brenvik {

std::unique_ptr<HttpReply> TServiceClient::OpenDownload(const std::u16string& url, const THeaderList& Headers,
                                                        int32_t* StatusOut) {
    if (StatusOut) *StatusOut = 0;
    if (FCancelled) throw Cancelled();
    const std::u16string header_text = HeaderText(Headers);
    WriteLog(u"HTTPS GET: " + url);
    FLastWait = -1;
    FLastBodySize = 0;
    auto reply = FTransport->OpenUrl(Agent(), url, header_text);
    if (StatusOut) *StatusOut = reply->Status();
    FLastWait = AnnouncedWaitSeconds(*reply);
    return reply;
}

std::string TServiceClient::HttpsGet(const std::u16string& url) { return HttpsGet(url, THeaderList{}, nullptr); }

std::string TServiceClient::HttpsGet(const std::u16string& url, THeaderList Headers) {
    return HttpsGet(url, std::move(Headers), nullptr);
}

std::string TServiceClient::HttpsGet(const std::u16string& url, THeaderList Headers, int32_t* StatusOut) {
    auto reply = OpenDownload(url, Headers, StatusOut);
    std::string body;
    if (!IsRedirect(reply->Status())) body = ReadWholeBody(*FTransport, *reply, url, kMaxTextAnswerBytes);
    FLastBodySize = body.size();
    reply.reset();
    if (LogsOn()) WriteLog(u"HTTPS GET RESULT:" + ansi_to_u16(body));
    return body;
}

std::string TServiceClient::HttpsGet(const std::u16string& url, const std::u16string& FileName, int64_t Size) {
    return HttpsGet(url, THeaderList{}, FileName, Size, nullptr);
}

std::string TServiceClient::HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                     int64_t Size) {
    return HttpsGet(url, std::move(Headers), FileName, Size, nullptr);
}

std::string TServiceClient::HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                     int64_t Size, int32_t* StatusOut) {
    auto reply = OpenDownload(url, Headers, StatusOut);
    if (IsRedirect(reply->Status())) {
        // No file at all: an older one of the same name must not pass for this download.
        reply.reset();
        RemoveDownloadFile(FileName);
        return {};
    }
    if (Size == 0) Size = static_cast<int64_t>(reply->ContentLength().value_or(0));

    // Written as it arrives: memory holds one block, whatever the file's size. The bytes
    // received so far stay in the file when a progress handler raises; a failed or cut-off
    // read, or a failed write, leaves no file, which would pass a damaged session on as whole.
    std::unique_ptr<DownloadSink> sink = FOpenSink ? FOpenSink(FileName) : OpenDownloadFile(FileName);
    uint64_t position = 0;
    // The log shows a body up to a text answer's size (an error document, a small file); a
    // larger one by its size only, so that logging never holds a file in memory.
    std::string logged;
    bool log_whole = LogsOn();
    std::exception_ptr from_progress;
    try {
        ReadBody(*FTransport, *reply, url, kMaxFileDownloadBytes, [&](const char* data, uint32_t size) {
            sink->Write(data, size);
            position += size;
            if (log_whole && position <= kMaxTextAnswerBytes)
                logged.append(data, size);
            else
                log_whole = false;
            try {
                DoDownloadProgress(url, static_cast<int64_t>(position), Size);
            } catch (...) {
                from_progress = std::current_exception();
                throw;
            }
        });
        FLastBodySize = position;
        sink->Close();
    } catch (...) {
        FLastBodySize = position;
        if (from_progress) {
            try {
                sink->Close();
            } catch (...) {
            }
            std::rethrow_exception(from_progress);
        }
        sink.reset();
        try {
            RemoveDownloadFile(FileName);
        } catch (...) {
        }
        throw;
    }
    if (LogsOn())
        WriteLog(log_whole ? u"HTTPS GET RESULT:" + ansi_to_u16(logged)
                           : u"HTTPS GET RESULT: " + FileName + u", " + ansi_to_u16(std::to_string(position)) +
                                 u" bytes");
    return {};
}

std::string TServiceClient::HttpsGet(const std::u16string& url, TMemoryStream& Stream, int64_t Size) {
    auto reply = OpenDownload(url, THeaderList{}, nullptr);
    if (IsRedirect(reply->Status())) return {};  // the stream stays as it was
    if (Size == 0) Size = static_cast<int64_t>(reply->ContentLength().value_or(0));
    int64_t position = 0;
    ReadBody(*FTransport, *reply, url, kMaxFileDownloadBytes, [&](const char* data, uint32_t size) {
        Stream.Write(data, size);
        position += size;
        DoDownloadProgress(url, position, Size);
    });
    reply.reset();
    if (LogLevel() == llDetail && LogsOn()) WriteLogStream(u"HTTPS GET RESULT:", Stream);
    return {};
}

}  // namespace brenvik
