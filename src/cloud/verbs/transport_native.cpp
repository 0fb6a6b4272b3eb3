// Natively there is no network: the platform transport raises, and tests hand in their own.
#include <fstream>

#include "cloud/client/service_client.h"
#include "cloud/transport/transport.h"
#include "cloud/transport/transport_text.h"
#include "common/error.h"
#include "common/tdatetime.h"
#include "common/text.h"

namespace brenvik {
namespace {

// Each network entry point of this build ends here with an Error rather than an empty reply.
[[noreturn]] void no_transport() { throw Error("HTTPS transport is not available in this build"); }

// Send and OpenUrl always throw; ErrorText gives empty text, so no error code ever has a message.
class NoTransport final : public Transport {
public:
    std::unique_ptr<HttpReply> Send(const std::u16string&, const RequestVerb&, const std::u16string&,
                                    const std::u16string&, const std::u16string&, const std::string&,
                                    const std::function<void(int)>&) override {
        no_transport();
    }
    std::unique_ptr<HttpReply> OpenUrl(const std::u16string&, const std::u16string&, const std::u16string&) override {
        no_transport();
    }
    std::u16string ErrorText(uint32_t) override { return {}; }
};

}  // namespace

// Each call makes a new NoTransport behind its own shared pointer.
std::shared_ptr<Transport> PlatformTransport() { return std::make_shared<NoTransport>(); }

std::string TServiceClient::HttpsPut(const std::u16string&, const std::u16string&, const std::u16string&, THeaderList,
                                     const std::string&, THTTPCommand) {
    no_transport();
}

// With no personal folder, LogFilePath is given an empty folder.
std::u16string TServiceClient::GetPersonalFolder() { return {}; }

void TServiceClient::WriteLog(const std::u16string& text) {
    if (!LogsOn()) return;
    // Binary append keeps LogLine's "\r\n" endings as they are and creates a missing file; a file
    // that cannot be opened gets nothing written, with no error raised.
    std::ofstream out(u16_to_utf8(LogFilePath(LogFileName(), GetPersonalFolder())), std::ios::binary | std::ios::app);
    out << LogLine(text);
}

}  // namespace brenvik
