/*
 * Sends the delete-user request and reports its outcome; a status of 204 alone counts as success.
 */
#include "config/revoke_access.h"

#include "common/text_helpers.h"
#include "common/text.h"

namespace brenvik {

namespace {
constexpr int32_t kRevoked = 204;
}  // namespace

Status RevokeMessage(int32_t status, const std::u16string& fUserID) {
    if (status == kRevoked) return Status(StatusId::kRevoked, {fUserID});
    // Any other status, such as 401, is shown with the user id, the number as text and the service
    // address.
    return Status(StatusId::kRevokeFailed, {fUserID, int_to_u16(status), kServiceWebAddress});
}

void RevokeAccess(FlowService& service, const std::u16string& fToken, const std::u16string& fUserID,
                  const MessageSink& show) {
    const int32_t status = service.DeleteUser(fToken, fUserID).status;
    show(RevokeMessage(status, fUserID), status != kRevoked);
}

}  // namespace brenvik
