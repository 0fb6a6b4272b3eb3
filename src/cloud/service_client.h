#pragma once
// The service-client component. (Skeleton: the members below are the contract the windows
// rely on; the component grows around them.)
#include <cstdint>
#include <string>

#include "cloud/header_list.h"
#include "cloud/memory_stream.h"

namespace brenvik {

class TAppCredentials {
public:
    std::u16string Secret;
    std::u16string Key;
    std::u16string Name;
};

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
    // File download that also reports the HTTP status it received (0 when none was read).
    virtual std::string HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                 int64_t Size, int32_t* StatusOut);
    // Stream download into the caller's stream at its position.
    virtual std::string HttpsGet(const std::u16string& url, TMemoryStream& Stream, int64_t Size);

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
