// The request family over the transport: log, send, status, body as the verb's row says.
#include "cloud/transport/body_read.h"
#include "cloud/transport/request_verbs.h"
#include "cloud/client/service_client.h"
#include "cloud/transport/transport_limits.h"
#include "common/text_helpers.h"
#include "common/text.h"

namespace brenvik {

// Sends one request through FTransport for a verb row, logs target and status, records the
// announced wait, reads the body when row and status call for it, and returns the status; failures
// raise from Send, which calls before_raise first so the numbered error line is logged.
int32_t TServiceClient::Exchange(const RequestVerb& verb, const std::u16string& ServerName,
                                 const std::u16string& Resource, const THeaderList& Headers,
                                 const std::string& PostData, std::string& Response) {
    // Checked before anything is logged or sent.
    if (FCancelled) throw Cancelled();
    const std::u16string header_text = HeaderText(Headers);
    const std::u16string target = ServerName + Resource;
    WriteLog(verb.log_first + target);
    Response.clear();
    // Means no wait announced; it stays so when Send throws.
    FLastWait = -1;
    // Handed to the transport and called with the step number; step 2 on a numbered row logs
    // "Error2 POST: " followed by the target.
    const auto before_raise = [&](int step) {
        if (verb.numbered_errors) WriteLog(u"Error" + int_to_u16(step) + u" POST: " + target);
    };
    const auto reply = FTransport->Send(Agent(), verb, ServerName, Resource, header_text, PostData, before_raise);
    const int32_t status = reply->Status();
    WriteLog(verb.log_status + int_to_u16(status));
    FLastWait = AnnouncedWaitSeconds(*reply);
    // The body is capped at the text answer size; the url given is built from the target for
    // ReadWholeBody.
    if (ReadsBody(verb.read, status)) Response = ReadWholeBody(*FTransport, *reply, u"https://" + target, kMaxTextAnswerBytes);
    // Body logging needs both detail level and an active log.
    if (FLogLevel == llDetail && LogsOn()) WriteLog(verb.log_body + ansi_to_u16(Response));
    return status;
}

// Each public verb only picks its row; HttpsPostEx sends the stream's Data whatever its position.
int32_t TServiceClient::HttpsPost(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                                  const std::string& PostData, std::string& Response) {
    return Exchange(kHttpsPost, ServerName, Resource, Headers, PostData, Response);
}

int32_t TServiceClient::HttpsPostEx(const std::u16string& ServerName, const std::u16string& Resource,
                                    THeaderList Headers, TMemoryStream& PostData, std::string& Response) {
    // The whole memory of the stream, whatever its position.
    return Exchange(kHttpsPostEx, ServerName, Resource, Headers, PostData.Data, Response);
}

int32_t TServiceClient::HttpsPutEx(const std::u16string& ServerName, const std::u16string& Resource,
                                   THeaderList Headers, const std::string& PostData, std::string& Response) {
    return Exchange(kHttpsPutEx, ServerName, Resource, Headers, PostData, Response);
}

int32_t TServiceClient::HttpPost(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                                 const std::string& PostData, std::string& Response) {
    return Exchange(kHttpPost, ServerName, Resource, Headers, PostData, Response);
}

int32_t TServiceClient::HttpsUpdate(const std::u16string& ServerName, const std::u16string& Resource,
                                    THeaderList Headers, const std::string& PostData, std::string& Response) {
    return Exchange(kHttpsUpdate, ServerName, Resource, Headers, PostData, Response);
}

int32_t TServiceClient::HttpsDelete(const std::u16string& ServerName, const std::u16string& Resource,
                                    THeaderList Headers, const std::string& PostData, std::string& Response) {
    return Exchange(kHttpsDelete, ServerName, Resource, Headers, PostData, Response);
}

}  // namespace brenvik
