/*
 * Declares the FlowService that owns a TFlowClient and forwards each call to it as one request,
 * keeping the API host and the token host apart. The authorization-window calls and Cancel go
 * straight to the client, while the request calls share the private Get and Answered helpers.
 */
#pragma once
// The service's calls of the import and the configuration dialog, made over the wide service
// client (TFlowClient): its transport, request log, authorization window and cancel.
#include <memory>
#include <string>

#include "cloud/service/flow_service.h"
#include "cloud/client/service_client.h"

namespace brenvik {

class FlowClientService final : public FlowService {
public:
    // `api_host` and `token_host`: host or host:port.
    FlowClientService(std::unique_ptr<TFlowClient> client, std::u16string api_host, std::u16string token_host);

    void ShowAuthorization(const std::u16string& address, Language language) override;
    void HideAuthorization() override;
    void CloseAuthorization() override;
    ServiceAnswer RequestToken(const THeaderList& headers, const std::string& form_body) override;
    ServiceAnswer GetUser(const std::u16string& token, const std::u16string& user_id) override;
    ServiceAnswer RegisterUser(const std::u16string& token, const std::string& json_body) override;
    ServiceAnswer DeleteUser(const std::u16string& token, const std::u16string& user_id) override;
    ServiceAnswer CreateTransaction(const std::u16string& token, const std::u16string& user_id) override;
    ServiceAnswer GetTransaction(const std::u16string& token, const std::u16string& user_id,
                                 const std::u16string& transaction_id) override;
    ServiceAnswer CommitTransaction(const std::u16string& token, const std::u16string& user_id,
                                    const std::u16string& transaction_id) override;
    ServiceAnswer ListExercises(const std::u16string& token) override;
    ServiceAnswer GetExercise(const std::u16string& token, const std::u16string& address) override;
    FileAnswer DownloadFit(const std::u16string& token, const std::u16string& address,
                           const std::u16string& file) override;
    // Forwarded unchanged; this class keeps no cancel state of its own.
    void Cancel() override { client_->Cancel(); }

private:
    // Get joins the path with api_host_; Answered adds the client's last wait to the status and
    // body.
    ServiceAnswer Get(const std::u16string& path, const THeaderList& headers);
    ServiceAnswer Answered(int32_t status, std::string body) const;

    // Owned, so the client lives exactly as long as this service.
    std::unique_ptr<TFlowClient> client_;
    std::u16string api_host_;
    std::u16string token_host_;
};

}  // namespace brenvik
