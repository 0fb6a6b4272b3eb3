// Natively there is no network transport: the verbs raise, and tests override them.
#include "cloud/service_client.h"
#include "common/error.h"

namespace brenvik {
namespace {
// Each transport entry point in this build throws this one Error. [[noreturn]] lets the non-void
// bodies below end without a return statement.
[[noreturn]] void no_transport() { throw Error("HTTPS transport is not available in this build"); }
}  // namespace

// The parameters are unnamed because nothing is read from them. Each verb raises at once, so no
// log line is written and no status or answer is set.
int32_t TServiceClient::HttpsPost(const std::u16string&, const std::u16string&, THeaderList, const std::string&,
                                  std::string&) { no_transport(); }
int32_t TServiceClient::HttpsPostEx(const std::u16string&, const std::u16string&, THeaderList, TMemoryStream&,
                                    std::string&) { no_transport(); }
int32_t TServiceClient::HttpsPutEx(const std::u16string&, const std::u16string&, THeaderList, const std::string&,
                                   std::string&) { no_transport(); }
int32_t TServiceClient::HttpPost(const std::u16string&, const std::u16string&, THeaderList, const std::string&,
                                 std::string&) { no_transport(); }
int32_t TServiceClient::HttpsUpdate(const std::u16string&, const std::u16string&, THeaderList, const std::string&,
                                    std::string&) { no_transport(); }
int32_t TServiceClient::HttpsDelete(const std::u16string&, const std::u16string&, THeaderList, const std::string&,
                                    std::string&) { no_transport(); }
// The HttpsGet overloads raise the same way: no session is opened, no file is created and no
// stream is touched, so FileName and Stream keep whatever they held.
std::string TServiceClient::HttpsGet(const std::u16string&) { no_transport(); }
std::string TServiceClient::HttpsGet(const std::u16string&, THeaderList) { no_transport(); }
std::string TServiceClient::HttpsGet(const std::u16string&, const std::u16string&, int64_t) { no_transport(); }
std::string TServiceClient::HttpsGet(const std::u16string&, THeaderList, const std::u16string&, int64_t) {
    no_transport();
}
std::string TServiceClient::HttpsGet(const std::u16string&, THeaderList, const std::u16string&, int64_t, int32_t*) {
    no_transport();
}
std::string TServiceClient::HttpsGet(const std::u16string&, TMemoryStream&, int64_t) { no_transport(); }

}  // namespace brenvik
