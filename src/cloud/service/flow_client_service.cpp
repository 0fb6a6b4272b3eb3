/*
 * Maps each FlowService call onto one TFlowClient request. Paths are built from the user and
 * transaction ids, and every header list starts with the Bearer token. The status and body come
 * back together with the wait the client recorded. The token request goes to the token host and
 * all other paths to the API host, while GetExercise and DownloadFit use a full address as given.
 */
#include "cloud/service/flow_client_service.h"

#include <utility>

#include "cloud/client/service_hosts.h"

namespace brenvik {
namespace {

constexpr char16_t kJson[] = u"application/json";

// The Bearer token first, as every API request carries it.
THeaderList Bearer(const std::u16string& token, const char16_t* content_type = nullptr,
                   const char16_t* accept = nullptr) {
    THeaderList h;
    // Headers are added in call order, so Authorization always comes first, then Content-Type,
    // then Accept.
    AddHeader(h, u"Authorization", u"Bearer " + token + u"\r\n");
    if (content_type) AddHeader(h, u"Content-Type", std::u16string(content_type) + u"\r\n");
    if (accept) AddHeader(h, u"Accept", accept);
    return h;
}

// A user id "42" gives "/v3/users/42"; the transaction paths extend this.
std::u16string UserPath(const std::u16string& user_id) { return u"/v3/users/" + user_id; }

}  // namespace

FlowClientService::FlowClientService(std::unique_ptr<TFlowClient> client, std::u16string api_host,
                                     std::u16string token_host)
    : client_(std::move(client)), api_host_(std::move(api_host)), token_host_(std::move(token_host)) {}

void FlowClientService::ShowAuthorization(const std::u16string& address, Language language) {
    client_->AuthFormSettings().language = language;
    client_->ShowOAuthForm(address);
}

void FlowClientService::HideAuthorization() { client_->HideOAuthForm(); }

void FlowClientService::CloseAuthorization() { client_->CloseOAuthForm(); }

// LastWaitSeconds describes the client's latest reply, so this must run right after the request it
// reports on.
ServiceAnswer FlowClientService::Answered(int32_t status, std::string body) const {
    return {status, std::move(body), client_->LastWaitSeconds()};
}

ServiceAnswer FlowClientService::Get(const std::u16string& path, const THeaderList& headers) {
    int32_t status = 0;
    // HttpsUrl joins the API host and path into the full address that the text download takes;
    // status stays 0 when the reply carried none.
    std::string body = client_->HttpsGet(HttpsUrl(api_host_, path), headers, &status);
    return Answered(status, std::move(body));
}

ServiceAnswer FlowClientService::RequestToken(const THeaderList& headers, const std::string& form_body) {
    std::string body;
    // Goes to kTokenPath on the token host with the caller's headers, not a Bearer list.
    const int32_t status = client_->HttpsPost(token_host_, kTokenPath, headers, form_body, body);
    return Answered(status, std::move(body));
}

ServiceAnswer FlowClientService::GetUser(const std::u16string& token, const std::u16string& user_id) {
    return Get(UserPath(user_id), Bearer(token, nullptr, kJson));
}

ServiceAnswer FlowClientService::RegisterUser(const std::u16string& token, const std::string& json_body) {
    std::string body;
    const int32_t status = client_->HttpsPost(api_host_, u"/v3/users", Bearer(token, kJson, kJson), json_body, body);
    return Answered(status, std::move(body));
}

ServiceAnswer FlowClientService::DeleteUser(const std::u16string& token, const std::u16string& user_id) {
    std::string body;
    // An empty body and only the Authorization header, with no Content-Type or Accept.
    const int32_t status = client_->HttpsDelete(api_host_, UserPath(user_id), Bearer(token), "", body);
    return Answered(status, std::move(body));
}

ServiceAnswer FlowClientService::CreateTransaction(const std::u16string& token, const std::u16string& user_id) {
    std::string body;
    // An empty POST body, so only Accept is set.
    const int32_t status = client_->HttpsPost(api_host_, UserPath(user_id) + u"/exercise-transactions",
                                              Bearer(token, nullptr, kJson), "", body);
    return Answered(status, std::move(body));
}

ServiceAnswer FlowClientService::GetTransaction(const std::u16string& token, const std::u16string& user_id,
                                                const std::u16string& transaction_id) {
    return Get(UserPath(user_id) + u"/exercise-transactions/" + transaction_id, Bearer(token, nullptr, kJson));
}

ServiceAnswer FlowClientService::CommitTransaction(const std::u16string& token, const std::u16string& user_id,
                                                   const std::u16string& transaction_id) {
    std::string body;
    // The commit is a PUT with an empty body through HttpsPutEx.
    const int32_t status = client_->HttpsPutEx(
        api_host_, UserPath(user_id) + u"/exercise-transactions/" + transaction_id, Bearer(token), "", body);
    return Answered(status, std::move(body));
}

ServiceAnswer FlowClientService::ListExercises(const std::u16string& token) {
    return Get(u"/v3/exercises", Bearer(token, nullptr, kJson));
}

ServiceAnswer FlowClientService::GetExercise(const std::u16string& token, const std::u16string& address) {
    int32_t status = 0;
    // The address is used whole, not joined with api_host_.
    std::string body = client_->HttpsGet(address, Bearer(token, nullptr, kJson), &status);
    return Answered(status, std::move(body));
}

FileAnswer FlowClientService::DownloadFit(const std::u16string& token, const std::u16string& address,
                                          const std::u16string& file) {
    FileAnswer answer;
    // The file overload writes the body into `file` and returns an empty string, which is dropped;
    // the status comes through the pointer.
    client_->HttpsGet(address, Bearer(token, nullptr, u"*/*"), file, 0, &answer.status);
    // The file call returns neither the length nor the wait, so both are read from the client
    // afterwards.
    answer.bytes = client_->LastBodySize();
    answer.wait_seconds = client_->LastWaitSeconds();
    return answer;
}

}  // namespace brenvik
