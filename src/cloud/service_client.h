#pragma once
// The service-client component. (Skeleton: the members below are the contract the windows
// rely on; the component grows around them.)
#include <cstdint>
#include <functional>
#include <string>

#include "cloud/header_list.h"
#include "cloud/memory_stream.h"
#include "common/tdatetime.h"

namespace brenvik {

class TAppCredentials {
public:
    std::u16string Secret;
    std::u16string Key;
    std::u16string Name;
};

enum TLogLevel : uint8_t { llBasic, llDetail };
// Kind of upload request of HttpsPut.
enum THTTPCommand : uint8_t { hcPost, hcPut, hcPostMultiPart, hcPostMultiPartRelated, hcPutMultiPart, hcPutNoHeader };

class TServiceClient;
using TProgressEvent =
    std::function<void(TServiceClient* Sender, const std::u16string& FileName, int64_t Position, int64_t Total)>;

class TServiceClient {
public:
    TServiceClient() = default;
    virtual ~TServiceClient() = default;
    TServiceClient(const TServiceClient&) = delete;
    TServiceClient& operator=(const TServiceClient&) = delete;

    TAppCredentials& App() { return FApp; }

    // HTTPS verbs. Virtual so that tests can stand in for the network; the WinINet
    // implementation lives in the DLL build, natively they raise an error.
    virtual int32_t HttpsPost(const std::u16string& ServerName, const std::u16string& Resource,
                              THeaderList Headers, const std::string& PostData, std::string& Response);
    virtual int32_t HttpsPostEx(const std::u16string& ServerName, const std::u16string& Resource,
                                THeaderList Headers, TMemoryStream& PostData, std::string& Response);
    virtual int32_t HttpsPutEx(const std::u16string& ServerName, const std::u16string& Resource,
                               THeaderList Headers, const std::string& PostData, std::string& Response);
    virtual int32_t HttpPost(const std::u16string& ServerName, const std::u16string& Resource,
                             THeaderList Headers, const std::string& PostData, std::string& Response);
    virtual int32_t HttpsUpdate(const std::u16string& ServerName, const std::u16string& Resource,
                                THeaderList Headers, const std::string& PostData, std::string& Response);
    virtual int32_t HttpsDelete(const std::u16string& ServerName, const std::u16string& Resource,
                                THeaderList Headers, const std::string& PostData, std::string& Response);
    // Text download, with and without headers.
    virtual std::string HttpsGet(const std::u16string& url);
    virtual std::string HttpsGet(const std::u16string& url, THeaderList Headers);
    // File download, with and without headers; always returns an empty string.
    virtual std::string HttpsGet(const std::u16string& url, const std::u16string& FileName, int64_t Size);
    virtual std::string HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                 int64_t Size);
    // Stream download into the caller's stream at its position.
    virtual std::string HttpsGet(const std::u16string& url, TMemoryStream& Stream, int64_t Size);
    // File download that also reports the HTTP status it received (0 when none could be read),
    // so that a caller can tell an error document from the file it asked for.
    virtual std::string HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                 int64_t Size, int32_t* StatusOut);
    // File upload.
    virtual std::string HttpsPut(const std::u16string& url, const std::u16string& tgtdir, const std::u16string& tgtfn,
                                 THeaderList customheaders, const std::string& customdata, THTTPCommand HttpCommand);
    // The platform's text of an internet error code (empty when none).
    std::u16string HttpError(uint32_t ErrorCode);

    // The request log (written only when Logging is on).
    void WriteLog(const std::u16string& text);
    void WriteLogStream(const std::u16string& prefix, TMemoryStream& stream);
    std::u16string GetPersonalFolder();

    // Properties the transport reads (the component's own; declared here until it lands).
    const std::u16string& Agent() const { return FAgent; }
    bool Logging() const { return FLogging; }
    void SetLogging(bool Value) { FLogging = Value; }
    TLogLevel LogLevel() const { return FLogLevel; }
    void SetLogLevel(TLogLevel Value) { FLogLevel = Value; }
    void SetOnUploadProgress(TProgressEvent Value) { FOnUploadProgress = std::move(Value); }
    void SetOnDownloadProgress(TProgressEvent Value) { FOnDownloadProgress = std::move(Value); }
    int32_t LastError() const { return FLastError; }
    const std::u16string& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const std::u16string& Value) { FLogFileName = Value; }
    std::u16string ExtractServer(const std::u16string& url) const;
    std::u16string RemoveServer(const std::u16string& url) const;
    std::u16string DateTimeToIso(TDateTime dt) const;

protected:
    virtual void DoDownloadProgress(const std::u16string& FileName, int64_t Position, int64_t Total);
    virtual void DoUploadProgress(const std::u16string& FileName, int64_t Position, int64_t Total);

    std::u16string FLogFileName = u"TServiceClient.LOG";
    std::u16string FAgent = u"Mozilla/5.0 (Windows NT x.y; rv:10.0) Gecko/20100101 Firefox/10.0";
    TProgressEvent FOnDownloadProgress;
    TProgressEvent FOnUploadProgress;
    int32_t FLastError = 0;
    TLogLevel FLogLevel = llBasic;
    bool FLogging = false;

private:
    TAppCredentials FApp;
};

class TFlowClient : public TServiceClient {
public:
    std::string AppID;                // OAuth 2 client identifier, 8-bit
    std::string Code;                 // authorization code from the listener, 8-bit
    std::u16string Token_Access_New;  // the Bearer access token
};

}  // namespace brenvik
