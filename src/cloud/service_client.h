#pragma once
// The service-client component. (Skeleton: the members below are the contract the windows
// rely on; the component grows around them.)
#include <string>

namespace brenvik {

class TAppCredentials {
public:
    std::u16string Secret;
    std::u16string Key;
    std::u16string Name;
};

class TServiceClient {
public:
    TServiceClient() = default;
    virtual ~TServiceClient() = default;
    TServiceClient(const TServiceClient&) = delete;
    TServiceClient& operator=(const TServiceClient&) = delete;

    TAppCredentials& App() { return FApp; }

private:
    TAppCredentials FApp;
};

class TFlowClient : public TServiceClient {
public:
    std::string AppID;                // OAuth 2 client identifier, 8-bit
    std::string Code;                 // authorization code from the listener, 8-bit
    std::u16string Token_Access_New;  // the Bearer access token
};

}  // namespace brenvik
