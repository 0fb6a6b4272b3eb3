// The server part never holds a "/"; the path part starts with "/" or holds none.
#include <cstdlib>

#include "cloud/client/service_client.h"
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static brenvik::TServiceClient client;
    const std::u16string url = FuzzText(data, size);
    const std::u16string server = client.ExtractServer(url);
    const std::u16string path = client.RemoveServer(url);
    if (server.find(u'/') != std::u16string::npos) std::abort();
    if (path.find(u'/') != std::u16string::npos && path[0] != u'/') std::abort();
    if (server.size() > url.size() || path.size() > url.size()) std::abort();
    return 0;
}
