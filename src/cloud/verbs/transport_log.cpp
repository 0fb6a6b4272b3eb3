#include "cloud/encoding/redact.h"
#include "cloud/client/service_client.h"
#include "common/text.h"

namespace brenvik {

void TServiceClient::WriteLogStream(const std::u16string& prefix, TMemoryStream& stream) {
    stream.Position = stream.Data.size();
    // A whole FIT file as text is costly: built only for a log that is written.
    if (LogsOn()) WriteLog(prefix + ansi_to_u16(stream.Data));
}

std::string TServiceClient::LogLine(const std::u16string& text) const {
    // The component's clock, so that a log written under a test clock carries its time. No
    // token, code, client secret or Authorization value reaches the file (redact.h).
    return u16_to_ansi(DateTimeToIso(Clock().Now()) + u":" + RedactSecrets(text)) + "\r\n";
}

}  // namespace brenvik
