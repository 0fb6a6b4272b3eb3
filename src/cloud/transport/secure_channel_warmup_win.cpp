/*
 * Starts a background thread that opens and closes the system ROOT certificate store, then
 * acquires and frees an outbound Schannel credential, so both are loaded before the first secure
 * request. The destructor joins that thread.
 */
#include "cloud/transport/secure_channel_warmup_win.h"

#include <windows.h>
#include <wincrypt.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

namespace brenvik {
namespace {

void WarmUp() {
    if (HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT")) CertCloseStore(root, 0);
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    CredHandle credentials;
    TimeStamp expiry;
    if (AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &settings,
                                  nullptr, nullptr, &credentials, &expiry) == SEC_E_OK)
        FreeCredentialsHandle(&credentials);
}

}  // namespace

SecureChannelWarmUp::SecureChannelWarmUp() {
    try {
        // If the thread cannot start, the failure is swallowed and thread_ stays unjoinable, so
        // the destructor skips the join.
        thread_ = std::thread(WarmUp);
    } catch (...) {
        // Without a thread the first request loads them itself.
    }
}

SecureChannelWarmUp::~SecureChannelWarmUp() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace brenvik
