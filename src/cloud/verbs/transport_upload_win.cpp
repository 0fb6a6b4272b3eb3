// The file upload: streams a local file in blocks into one request and returns the reply body.
#include <windows.h>
#include <wininet.h>

#include "cloud/encoding/host_port.h"
#include "cloud/transport/body_read.h"
#include "cloud/client/service_client.h"
#include "cloud/transport/transport_errors_win.h"
#include "cloud/transport/transport_limits.h"
#include "cloud/verbs/upload_plan.h"
#include "common/file_hold_win.h"
#include "common/text.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

// written is zeroed first, so a failed write reports 0 bytes; the result tells whether
// InternetWriteFile succeeded.
bool write_bytes(HINTERNET request, const void* data, DWORD size, DWORD& written) {
    written = 0;
    return InternetWriteFile(request, data, size, &written) != FALSE;
}

// True only for a path that exists and is not a directory.
bool file_exists(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(win::wz(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Resolves the local file, opens the handles and the file, adds the planned headers, announces the
// total length, writes opening, customdata, file blocks and closing, ends the request, then reads
// the answer unless it is a redirect; send, write and end failures go to FLastError, while file
// errors and an oversized answer throw.
std::string TServiceClient::HttpsPut(const std::u16string& url, const std::u16string& tgtdir,
                                     const std::u16string& tgtfn, THeaderList customheaders,
                                     const std::string& customdata, THTTPCommand HttpCommand) {
    const std::u16string header_text = HeaderText(customheaders);
    WriteLog(u"HTTPS PUT: " + url);
    std::string result;
    const std::u16string path = UploadFilePath(url, tgtdir, tgtfn);
    // A missing local file gives an empty result before any network work.
    if (!file_exists(path)) return result;

    const HostPort hp = SplitHostPort(ExtractServer(url), INTERNET_DEFAULT_HTTPS_PORT);
    // Session and connection are not checked on their own: a failure shows at the request.
    win::unique_hinternet session(InternetOpenW(win::wz(Agent()), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    win::unique_hinternet connection(
        InternetConnectW(session.get(), win::wz(hp.host), hp.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    win::unique_hinternet request(HttpOpenRequestW(connection.get(), win::wz(UploadVerb(HttpCommand)),
                                                   win::wz(RemoveServer(url)), L"HTTP/1.1", nullptr, nullptr,
                                                   SafeRequestFlags(kUploadFlags), 0));
    // A failed request, or an earlier failed handle that caused it, returns empty without setting
    // FLastError.
    if (!request) return result;

    win::unique_file file;
    // The open is repeated through RetryWhileHeld while the lambda reports no handle;
    // FILE_SHARE_READ lets others keep reading the file.
    RetryWhileHeld([&] {
        file.reset(CreateFileW(win::wz(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file);
    });
    if (!file) RaiseFileError(path, GetLastError());
    const auto file_size = static_cast<int32_t>(GetFileSize(file.get(), nullptr));

    const UploadPlan plan = PlanUpload(HttpCommand, header_text, file_size);
    for (const auto& header : plan.headers)
        HttpAddRequestHeadersW(request.get(), win::wz(header.text), static_cast<DWORD>(header.text.size()),
                               header.flags);

    INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof(buffers);
    // Must equal the bytes written later: a multipart form upload with 10 bytes of customdata and
    // a 100-byte file announces 10 + 10 + 100 + 14 = 134.
    buffers.dwBufferTotal = static_cast<DWORD>(plan.TotalLength(customdata, file_size));
    if (!HttpSendRequestExW(request.get(), &buffers, nullptr, HSR_INITIATE, 0)) {
        FLastError = static_cast<int32_t>(GetLastError());
        return result;
    }

    DWORD written = 0;
    // customdata is sent only here, matching TotalLength, which counts it only for multipart.
    if (plan.multipart) {
        if (!plan.opening.empty())
            write_bytes(request.get(), plan.opening.data(), static_cast<DWORD>(plan.opening.size()), written);
        if (!customdata.empty())
            write_bytes(request.get(), customdata.data(), static_cast<DWORD>(customdata.size()), written);
    }
    char block[kUploadBlock];
    int64_t sent = 0;
    DWORD read = 0;
    // Stops after the first short read; an 8192-byte file reads 4096, 4096, then 0, and the last
    // zero-byte block is also written.
    do {
        if (!ReadFile(file.get(), block, sizeof(block), &read, nullptr)) RaiseFileError(path, GetLastError());
        if (!write_bytes(request.get(), block, read, written)) {
            // A failed write stops the file loop, but the closing text and HttpEndRequestW still
            // run.
            FLastError = static_cast<int32_t>(GetLastError());
            break;
        }
        sent += written;
        // Progress counts file bytes only, against the file size as total.
        DoUploadProgress(path, sent, file_size);
    } while (read == sizeof(block));
    if (plan.multipart)
        write_bytes(request.get(), plan.closing.data(), static_cast<DWORD>(plan.closing.size()), written);
    if (!HttpEndRequestW(request.get(), nullptr, 0, 0)) FLastError = static_cast<int32_t>(GetLastError());
    // The file is closed before the answer is read.
    file.reset();

    // A redirect is not followed, and its body is no reply of the upload.
    DWORD status = 0, length = sizeof status, index = 0;
    // A failed status query does not stop the body read; only a known redirect does.
    if (HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, &index) &&
        IsRedirect(static_cast<int32_t>(status)))
        return result;
    do {
        read = 0;
        InternetReadFile(request.get(), block, sizeof(block), &read);
        // Compares against the room left instead of adding, and result never exceeds the cap, so
        // the subtraction cannot wrap.
        if (read > kMaxTextAnswerBytes - result.size()) throw AnswerTooLargeError(kMaxTextAnswerBytes);
        result.append(block, read);
    } while (read != 0);
    if (LogLevel() == llDetail) WriteLog(u"HTTPS PUT RESULT:" + ansi_to_u16(result));
    return result;
}

}  // namespace brenvik
