#include "config/revoke_access.h"

#include "cloud/header_list.h"
#include "common/text_helpers.h"
#include "common/text.h"

namespace brenvik {

namespace {
constexpr int32_t kRevoked = 204;
}  // namespace

Status RevokeMessage(int32_t status, const std::u16string& fUserID) {
    if (status == kRevoked) return Status(StatusId::kRevoked, {fUserID});
    return Status(StatusId::kRevokeFailed, {fUserID, int_to_u16(status), kServiceWebAddress});
}

void RevokeAccess(TFlowClient& client, const std::u16string& api_host, const std::u16string& fToken,
                  const std::u16string& fUserID, const MessageSink& show) {
    client.Token_Access_New = fToken;
    THeaderList headers;
    AddHeader(headers, u"Authorization", u"Bearer " + client.Token_Access_New + u"\r\n");
    std::string response;
    const int32_t status = client.HttpsDelete(api_host, u"/v3/users/" + fUserID, headers, "", response);
    show(RevokeMessage(status, fUserID), status != kRevoked);
}

}  // namespace brenvik
