#pragma once
// The service-client component: credentials, tokens and where they persist, request
// parameters and scopes, the transport verbs, URL encoders, OAuth 1.0 signing, date-time
// conversions and JSON helpers. TFlowClient is the shape the import window and the
// configuration dialog use.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cloud/client/client_settings.h"
#include "cloud/client/client_types.h"
#include "cloud/client/component.h"
#include "cloud/transport/download_file.h"
#include "cloud/encoding/header_list.h"
#include "cloud/encoding/memory_stream.h"
#include "cloud/encoding/string_list.h"
#include "cloud/transport/transport.h"
#include "cloud/client/system_clock.h"
#include "common/tdatetime.h"

namespace brenvik {

using TJSONValue = nlohmann::ordered_json;
using TJSONObject = nlohmann::ordered_json;  // a TJSONValue that is an object

// The authorization window while it exists; its implementation lives with the window code.
class TOAuthForm {
public:
    virtual ~TOAuthForm() = default;
};

constexpr uint16_t kTokenTextKey = 4938;  // scrambling key of TokensAsString

class TServiceClient : public TComponent {
public:
    explicit TServiceClient(TComponent* AOwner = nullptr) : TServiceClient(AOwner, u"TServiceClient") {}
    ~TServiceClient() override;

    virtual std::u16string ClassName() const { return u"TServiceClient"; }

    // Published properties.
    const std::u16string& Agent() const { return FAgent; }
    void SetAgent(const std::u16string& Value) { FAgent = Value; }
    TAppCredentials& App() { return *FApp; }
    void SetApp(const TPersistent& Value) { FApp->Assign(&Value); }
    TWebBrowser* AuthBrowser() const { return FAuthBrowser; }
    void SetAuthBrowser(TWebBrowser* Value) { FAuthBrowser = Value; }
    TAuthFormSettings& AuthFormSettings() { return *FAuthFormSettings; }
    void SetAuthFormSettings(const TPersistent& Value) { FAuthFormSettings->Assign(&Value); }
    TPersistTokens& PersistTokens() { return *FPersistTokens; }
    void SetPersistTokens(const TPersistent& Value) { FPersistTokens->Assign(&Value); }
    bool Logging() const { return FLogging; }
    void SetLogging(bool Value) { FLogging = Value; }
    TLogLevel LogLevel() const { return FLogLevel; }
    void SetLogLevel(TLogLevel Value) { FLogLevel = Value; }
    std::u16string Version();
    const TProgressEvent& OnUploadProgress() const { return FOnUploadProgress; }
    void SetOnUploadProgress(TProgressEvent Value) { FOnUploadProgress = std::move(Value); }
    const TProgressEvent& OnDownloadProgress() const { return FOnDownloadProgress; }
    void SetOnDownloadProgress(TProgressEvent Value) { FOnDownloadProgress = std::move(Value); }
    const TNotifyEvent& OnReceivedAccessToken() const { return FOnReceivedAccessToken; }
    void SetOnReceivedAccessToken(TNotifyEvent Value) { FOnReceivedAccessToken = std::move(Value); }
    const TNotifyEvent& OnAccessDenied() const { return FOnAccessDenied; }
    void SetOnAccessDenied(TNotifyEvent Value) { FOnAccessDenied = std::move(Value); }
    const TNotifyEvent& OnAuthFormClose() const { return FOnAuthFormClose; }
    void SetOnAuthFormClose(TNotifyEvent Value) { FOnAuthFormClose = std::move(Value); }

    // Public properties.
    TWebBrowser* Browser() const { return FBrowser; }
    TStringList& Scopes() { return *FScopes; }
    void SetScopes(const TStringList& Value) { FScopes->Assign(Value); }
    TStringList& RequestParams() { return *FRequestParams; }
    int32_t LastError() const { return FLastError; }
    const std::u16string& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const std::u16string& Value) { FLogFileName = Value; }
    std::u16string TokensAsString() const;
    void SetTokensAsString(const std::u16string& Value);
    TClientLocale Locale() const { return FLocale; }
    void SetLocale(TClientLocale Value) { FLocale = Value; }

    // The clock, time zone and tick count the component reads (the platform's by default).
    const SystemClock& Clock() const { return *FClock; }
    void SetClock(const SystemClock* Value) { FClock = Value ? Value : &PlatformClock(); }

    // Tokens and their persistence; errors of the ini file or registry reach the caller.
    void LoadTokens();
    void SaveTokens();
    void ClearTokens();
    virtual bool TestTokens();
    virtual bool RefreshAccess();
    virtual void DoAuth();

    static int32_t StrToIntT(const std::u16string& s);
    static uint64_t StrToInt64T(const std::u16string& s);

    // What the verbs run over: WinINet in the DLL, natively a transport that raises; tests
    // hand in their own.
    void SetTransport(std::shared_ptr<Transport> Value) { FTransport = std::move(Value); }
    // Where a file download writes (tests hand in a file that fails); the platform's file when unset.
    using SinkOpener = std::function<std::unique_ptr<DownloadSink>(const std::u16string& path)>;
    void SetSinkOpener(SinkOpener Value) { FOpenSink = std::move(Value); }
    Transport& GetTransport() { return *FTransport; }
    // The user stopped the work: the request in flight gives up and raises Cancelled, and so
    // does every later request, before anything is sent. Called on the thread that makes the
    // requests (from the window's Abort while one waits).
    void Cancel() {
        FCancelled = true;
        FTransport->Cancel();
    }
    // The wait in seconds that the last reply announced (RateLimit-Reset, else Retry-After);
    // -1 when it named none.
    int32_t LastWaitSeconds() const { return FLastWait; }
    // The length of the last body read whole (a FIT file is never empty).
    uint64_t LastBodySize() const { return FLastBodySize; }

    // HTTPS verbs. A body is read whole or not at all: a failed read, or a reply that ends
    // before its announced length, raises.
    virtual int32_t HttpsPost(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                              const std::string& PostData, std::string& Response);
    virtual int32_t HttpsPostEx(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                                TMemoryStream& PostData, std::string& Response);
    virtual int32_t HttpsPutEx(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                               const std::string& PostData, std::string& Response);
    virtual int32_t HttpPost(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                             const std::string& PostData, std::string& Response);
    virtual int32_t HttpsUpdate(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                                const std::string& PostData, std::string& Response);
    virtual int32_t HttpsDelete(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                                const std::string& PostData, std::string& Response);
    // Text download, with and without headers.
    virtual std::string HttpsGet(const std::u16string& url);
    virtual std::string HttpsGet(const std::u16string& url, THeaderList Headers);
    // Text download that also reports the HTTP status it received (0 when the reply had none).
    virtual std::string HttpsGet(const std::u16string& url, THeaderList Headers, int32_t* StatusOut);
    // File download, with and without headers; always returns an empty string.
    virtual std::string HttpsGet(const std::u16string& url, const std::u16string& FileName, int64_t Size);
    virtual std::string HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                 int64_t Size);
    // File download that also reports the HTTP status it received (0 when none could be read),
    // so that a caller can tell an error document from the file it asked for.
    virtual std::string HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                 int64_t Size, int32_t* StatusOut);
    // Stream download into the caller's stream at its position.
    virtual std::string HttpsGet(const std::u16string& url, TMemoryStream& Stream, int64_t Size);
    // File upload.
    virtual std::string HttpsPut(const std::u16string& url, const std::u16string& tgtdir, const std::u16string& tgtfn,
                                 THeaderList customheaders, const std::string& customdata, THTTPCommand HttpCommand);
    // The platform's text of an internet error code (empty when none).
    std::u16string HttpError(uint32_t ErrorCode);
    static std::u16string AddBackslash(const std::u16string& s);

    // The request log (written only when Logging is on); no token, code, client secret or
    // Authorization value is ever written to it.
    void WriteLog(const std::u16string& text);
    void WriteLogStream(const std::u16string& prefix, TMemoryStream& stream);
    std::u16string GetPersonalFolder();

    // The authorization window: opens URL in the user's browser and waits, in a small modal
    // window of its own, until it is closed (Abort, the close box, CloseOAuthForm). The two
    // navigation handlers are accepted and never called: the window embeds no browser.
    // Hide and Close may be called from any thread; they take effect on the window's thread.
    // Virtual so that tests can stand in for the window.
    virtual void ShowOAuthForm(const std::u16string& URL, const TBeforeNavigateEvent& OnBeforeNavigate = {},
                               const TNavigateCompleteEvent& OnNavigateComplete = {});
    virtual void HideOAuthForm();
    virtual void CloseOAuthForm();
    // The window's Abort button and its close event.
    void OAuthAbortClick(TComponent* Sender);
    void OAuthFormClose(TComponent* Sender, int& Action);

    // Request parameters and URL encoding.
    std::u16string SpaceEncode(const std::u16string& url) const;
    static std::string HTTPEncode(const std::string& AStr);
    static std::u16string URLEncode(const std::u16string& url);
    static std::u16string URLEncodeTilde(const std::u16string& url);
    static std::u16string URLEncodeRFC3986(const std::u16string& url);
    std::u16string RequestParamText() const;
    std::u16string ScopeParamText(const std::u16string& Delimiter, bool Encode) const;
    std::u16string SignURL(const std::u16string& url) const;
    std::u16string ExtractServer(const std::u16string& url) const;
    std::u16string RemoveServer(const std::u16string& url) const;
    std::u16string GetMimeType(const std::u16string& FileName) const;

    // OAuth 1.0 signing (HMAC-SHA1).
    std::u16string GenerateTimeStamp() const;
    std::u16string GenerateTimeStampDayLightSavingTime() const;
    std::u16string GenerateNonce() const;
    std::u16string GenerateSignatureBase(const std::u16string& url, const std::u16string& consumerKey,
                                         const std::u16string& httpMethod, const std::u16string& timeStamp,
                                         const std::u16string& Nonce, const std::u16string& signatureType,
                                         const std::u16string& Params) const;
    std::u16string GetOAuthSigBase(const std::u16string& url, const std::u16string& Key,
                                   const std::u16string& Method) const;
    std::u16string GetSignature(const std::u16string& url, const std::u16string& appsecret,
                                const std::u16string& tokensecret) const;
    void AddOAuthRequestParams(const std::u16string& AppKey, const std::u16string& AccessToken,
                               const std::u16string& CallBack, const std::u16string& Action);
    void AddOAuthRequestParams(const std::u16string& AppKey, const std::u16string& AccessToken,
                               const std::u16string& CallBack, const std::u16string& Action, std::u16string& TS,
                               std::u16string& Nonce);
    void RemoveOAuthRequestParams();
    std::u16string GetOAuthHeader(const std::u16string& AppKey, const std::u16string& AccessToken,
                                  const std::u16string& TS, const std::u16string& Nonce,
                                  const std::u16string& Sig) const;
    bool ParseTokens(const std::string& jsonresult, std::u16string& Token, std::u16string& Secret) const;

    // Date and time conversions.
    std::u16string DateTimeToIso(TDateTime dt) const;
    std::u16string DateTimeToWL(TDateTime dt) const;
    std::u16string DateToWL(TDateTime d) const;
    static TDateTime IsoToDateTime(const std::u16string& s);
    static TDateTime IsoToDate(const std::u16string& s);
    static TDateTime LongDateStrToDateTime(const std::u16string& s);
    static TDateTime EpochToTime(const std::u16string& s);
    static TDateTime MSecToTime(int64_t mSec);

    // JSON value helpers.
    std::unique_ptr<TJSONObject> GetJSONObject(const std::u16string& url);
    std::u16string GetJSONValue(const std::u16string& url, const std::u16string& ID);
    // The object forms take the object by address (a JSON value converts implicitly from
    // almost anything, so a reference would compete with the text forms); none means no member.
    static const TJSONValue* GetJSONValue(const TJSONObject* O, const std::u16string& ID);
    static std::u16string GetJSONProp(const TJSONObject* O, const std::u16string& ID);
    static std::u16string GetJSONProp(const std::u16string& JSON, const std::u16string& ID);
    static int32_t GetJSONInt(const TJSONObject* O, const std::u16string& ID);
    static int64_t GetJSONInt64(const TJSONObject* O, const std::u16string& ID);

protected:
    // ClassName names the instance's class for the default log file name (class + ".LOG").
    TServiceClient(TComponent* AOwner, const std::u16string& ClassName);

    // The eight virtual operations in slot order (the last three are public above).
    virtual void DoReceivedAccessToken();
    virtual void DoAccessDenied();
    virtual void DoDownloadProgress(const std::u16string& FileName, int64_t Position, int64_t Total);
    virtual void DoUploadProgress(const std::u16string& FileName, int64_t Position, int64_t Total);
    virtual uint32_t VersionNumber();

    // One exchange of the request family, as the verb's row says.
    int32_t Exchange(const RequestVerb& verb, const std::u16string& ServerName, const std::u16string& Resource,
                     const THeaderList& Headers, const std::string& PostData, std::string& Response);
    // Opens a download: the log line, the reply's status and announced wait.
    std::unique_ptr<HttpReply> OpenDownload(const std::u16string& url, const THeaderList& Headers, int32_t* StatusOut);
    // The request log's texts are built only when it is written.
    bool LogsOn() const { return FLogging && !FLogFileName.empty(); }
    // One line of the request log: time stamp, ":", text with its secrets hidden (redact.h), CR LF.
    std::string LogLine(const std::u16string& text) const;

    // OAuth 1.0 time arithmetic.
    int64_t DateTimeToUnixUTC(TDateTime now) const;
    int64_t DateTimeToUnixUTCDayLight(TDateTime now) const;
    int32_t ZoneBiasHours() const;
    static std::u16string SignHMACSHA1(const std::u16string& message, const std::u16string& key);

    TWebBrowser* FBrowser = nullptr;
    std::unique_ptr<TAppCredentials> FApp;
    std::unique_ptr<TPersistTokens> FPersistTokens;
    std::u16string FToken_Access;
    std::u16string FToken_Auth;
    std::u16string FToken_Auth_Secret;
    std::u16string FToken_Access_Secret;
    std::u16string FToken_Refresh;
    std::u16string FOAuth_Verifier;
    std::u16string FLogFileName;
    std::u16string FAgent;
    std::unique_ptr<TOAuthForm> FOAuthForm;
    std::unique_ptr<TAuthFormSettings> FAuthFormSettings;
    std::unique_ptr<TStringList> FRequestParams;
    std::unique_ptr<TStringList> FScopes;
    TNotifyEvent FOnReceivedAccessToken;
    TWebBrowser* FAuthBrowser = nullptr;
    TProgressEvent FOnDownloadProgress;
    TProgressEvent FOnUploadProgress;
    TNotifyEvent FOnAuthFormClose;
    int32_t FLastError = 0;
    TLogLevel FLogLevel = llBasic;
    bool FLogging = false;
    TClientLocale FLocale = lcDefault;
    TNotifyEvent FOnAccessDenied;
    TWebBrowser* FUsedBrowser = nullptr;

private:
    const SystemClock* FClock = &PlatformClock();
    std::shared_ptr<Transport> FTransport = PlatformTransport();
    int32_t FLastWait = -1;
    uint64_t FLastBodySize = 0;
    bool FCancelled = false;
    SinkOpener FOpenSink;
};

class TFlowClient : public TServiceClient {
public:
    explicit TFlowClient(TComponent* AOwner = nullptr) : TServiceClient(AOwner, u"TFlowClient") {}
    std::u16string ClassName() const override { return u"TFlowClient"; }

    std::string AppID;                // OAuth 2 client identifier, 8-bit
    std::string Code;                 // authorization code from the listener, 8-bit
};

}  // namespace brenvik
