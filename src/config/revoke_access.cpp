#include "config/revoke_access.h"

#include "common/text_helpers.h"
#include "common/text.h"

namespace brenvik {

namespace {
constexpr int32_t kRevoked = 204;
}  // namespace

std::u16string RevokeMessage(int32_t status, const std::u16string& fUserID) {
    if (status == kRevoked) return u"Access to PolarFlow web service (UserID #" + fUserID + u") revoked.";
    return u"Access to PolarFlow web service (UserID #" + fUserID +
           u") could not be revoked: the service answered with status " + int_to_u16(status) +
           u".\r\nThe stored sign-in was removed here, but the service still grants the access. You can revoke it "
           u"yourself at " +
           kServiceWebAddress + u".";
}

void RevokeAccess(FlowService& service, const std::u16string& fToken, const std::u16string& fUserID,
                  const MessageSink& show) {
    const int32_t status = service.DeleteUser(fToken, fUserID).status;
    show(RevokeMessage(status, fUserID), status != kRevoked);
}

}  // namespace brenvik
