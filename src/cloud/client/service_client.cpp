/*
 * Holds the base behaviour of the service-client component. The constructor fills every owned
 * settings object and sets the defaults. Each Do* method forwards to its event handler only when
 * one is set, passing this component as sender. The window handlers send Abort to CloseOAuthForm
 * and the close event to OnAuthFormClose. TestTokens and RefreshAccess answer false, DoAuth only
 * checks the key and clears the tokens, and Version formats VersionNumber as dotted text.
 */
#include "cloud/client/service_client.h"

#include "common/error.h"
#include "common/file_ops.h"
#include "common/text_helpers.h"

namespace brenvik {

TServiceClient::TServiceClient(TComponent* AOwner, const std::u16string& ClassName) : TComponent(AOwner) {
    FAgent = u"Mozilla/5.0 (Windows NT x.y; rv:10.0) Gecko/20100101 Firefox/10.0";
    FRequestParams = std::make_unique<TStringList>();
    FAuthFormSettings = std::make_unique<TAuthFormSettings>();
    FScopes = std::make_unique<TStringList>();
    FOAuthForm.reset();
    FLogging = false;
    // Only the default log file name uses ClassName, so a TFlowClient logs to "TFlowClient.LOG".
    FLogFileName = ClassName + u".LOG";
    FPersistTokens = std::make_unique<TPersistTokens>();
    FApp = std::make_unique<TAppCredentials>();
    FLocale = lcDefault;
    FLogLevel = llBasic;
}

TServiceClient::~TServiceClient() {
    FOAuthForm.reset();
    FScopes.reset();
    FAuthFormSettings.reset();
    FRequestParams.reset();
    FPersistTokens.reset();
    FApp.reset();
}

void TServiceClient::DoReceivedAccessToken() {
    if (FOnReceivedAccessToken) FOnReceivedAccessToken(this);
}

void TServiceClient::DoAccessDenied() {
    if (FOnAccessDenied) FOnAccessDenied(this);
}

void TServiceClient::DoDownloadProgress(const std::u16string& FileName, int64_t Position, int64_t Total) {
    // No messages are handled here: the transport's waits let the window repaint and take Abort.
    if (FOnDownloadProgress) FOnDownloadProgress(this, FileName, Position, Total);
}

void TServiceClient::DoUploadProgress(const std::u16string& FileName, int64_t Position, int64_t Total) {
    if (FOnUploadProgress) FOnUploadProgress(this, FileName, Position, Total);
}

uint32_t TServiceClient::VersionNumber() { return 16777219; }  // 1.0.0.3

bool TServiceClient::TestTokens() { return false; }

bool TServiceClient::RefreshAccess() { return false; }

void TServiceClient::DoAuth() {
    // The key is checked before ClearTokens, so a missing key raises and leaves the tokens, stored
    // ones included, untouched.
    if (FApp->Key.empty()) throw Error("Missing application key");
    ClearTokens();
}

void TServiceClient::OAuthAbortClick(TComponent*) { CloseOAuthForm(); }

void TServiceClient::OAuthFormClose(TComponent*, int&) {
    // The component, not the window, is the sender; the close action stays as it is.
    if (FOnAuthFormClose) FOnAuthFormClose(this);
}

// Qualified with the namespace so that the call reaches the free function and not this static
// member itself.
std::u16string TServiceClient::AddBackslash(const std::u16string& s) { return brenvik::AddBackslash(s); }

std::u16string TServiceClient::Version() {
    const uint32_t v = VersionNumber();
    std::u16string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty()) text += u'.';
        text += int_to_u16((v >> shift) & 0xFF);
    }
    return text;
}

}  // namespace brenvik
