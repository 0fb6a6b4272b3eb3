// Natively there is no window system: the authorization window cannot be shown, and hiding or
// closing finds no window. Tests stand in for the window by overriding these.
#include "cloud/client/service_client.h"
#include "common/error.h"

namespace brenvik {

void TServiceClient::ShowOAuthForm(const std::u16string&, const TBeforeNavigateEvent&, const TNavigateCompleteEvent&) {
    throw Error("The authorization window needs Windows");
}

void TServiceClient::HideOAuthForm() {}

void TServiceClient::CloseOAuthForm() {}

}  // namespace brenvik
