// Progress notifications of the downloads and the upload.
#include "cloud/service_client.h"
#include "cloud/ui_messages.h"

namespace brenvik {

// The handler is called only when one is set; pending messages are processed either way, once per
// report.
void TServiceClient::DoDownloadProgress(const std::u16string& FileName, int64_t Position, int64_t Total) {
    if (OnDownloadProgress) OnDownloadProgress(*this, FileName, Position, Total);
    ProcessPendingMessages();
}

// Uploads follow the same order: the handler first, then the pending messages.
void TServiceClient::DoUploadProgress(const std::u16string& FileName, int64_t Position, int64_t Total) {
    if (OnUploadProgress) OnUploadProgress(*this, FileName, Position, Total);
    ProcessPendingMessages();
}

}  // namespace brenvik
