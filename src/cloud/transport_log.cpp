#include "cloud/service_client.h"
#include "common/text.h"

namespace brenvik {

void TServiceClient::WriteLogStream(const std::u16string& prefix, TMemoryStream& stream) {
    stream.Position = stream.Data.size();
    // A whole FIT file as text is costly: built only for a log that is written.
    if (LogsOn()) WriteLog(prefix + ansi_to_u16(stream.Data));
}

}  // namespace brenvik
