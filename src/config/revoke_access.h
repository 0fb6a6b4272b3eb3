#pragma once
// RevokeAccess: asks the service to withdraw the plug-in's access for the user whose stored
// sign-in the dialog clears, and says what came of it.
#include <cstdint>
#include <functional>
#include <string>

#include "cloud/service/flow_service.h"
#include "common/status.h"

namespace brenvik {

// The service's public web address (lblURL); also where a user revokes the access by hand.
inline constexpr char16_t kServiceWebAddress[] = u"https://flow.polar.com";

// The answer of the revoke request as the user reads it. The service keeps granting access
// after any answer but 204, so that case is said as plainly as the success.
Status RevokeMessage(int32_t status, const std::u16string& fUserID);

using MessageSink = std::function<void(const Status& message, bool failure)>;

// Deletes the user fUserID at the service with fToken (the stored token as read) as the Bearer
// token; the outcome goes to `show`. A transport error leaves this call.
void RevokeAccess(FlowService& service, const std::u16string& fToken, const std::u16string& fUserID,
                  const MessageSink& show);

}  // namespace brenvik
