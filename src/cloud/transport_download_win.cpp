// The downloads: one session and one URL handle per call; no status decides anything here.
#include <windows.h>
#include <wininet.h>

#include <exception>

#include "cloud/service_client.h"
#include "cloud/transport_errors_win.h"
#include "common/error.h"
#include "common/text.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

// Text downloads read 1024 bytes per call. File and stream downloads read kFileReadSize bytes per
// call, and that constant also sizes the stack block in read_blocks.
constexpr DWORD kTextReadSize = 1024;
constexpr DWORD kFileReadSize = 1025;

// Each download opens its own session with the system's preconfigured proxy settings. A failure
// here raises before any URL is opened.
win::unique_hinternet open_session(const std::u16string& agent) {
    win::unique_hinternet session(InternetOpenW(win::wz(agent), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) throw Error(std::string("Unable to initialize Wininet"));
    return session;
}

win::unique_hinternet open_url(HINTERNET session, const std::u16string& url, const std::u16string& header_text) {
    // INTERNET_FLAG_RELOAD fetches from the server instead of a cache. An empty header_text passes
    // null headers with a length of 0.
    win::unique_hinternet handle(InternetOpenUrlW(session, win::wz(url),
                                                  header_text.empty() ? nullptr : win::wz(header_text),
                                                  static_cast<DWORD>(header_text.size()), INTERNET_FLAG_RELOAD, 0));
    if (!handle) throw Error(u"Cannot open URL " + url);
    return handle;
}

// HTTP_QUERY_FLAG_NUMBER query of one header; false when the reply has none.
bool query_number(HINTERNET handle, DWORD what, DWORD& value) {
    // A failed query leaves value at 0.
    value = 0;
    DWORD length = sizeof(value);
    DWORD index = 0;
    return HttpQueryInfoW(handle, what | HTTP_QUERY_FLAG_NUMBER, &value, &length, &index) != FALSE;
}

void write_file(const std::u16string& path, const std::string& bytes) {
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps other openers out while it
    // is written.
    win::unique_file file(CreateFileW(win::wz(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    if (!file) RaiseIoError(GetLastError());
    DWORD written = 0;
    // An empty body skips WriteFile and leaves an empty file. A short write counts as a failure.
    if (!bytes.empty() &&
        (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
         written != bytes.size()))
        RaiseIoError(GetLastError());
    // release() takes the handle from its owner before CloseHandle, so it is closed once and the
    // close's own result can be checked.
    if (!CloseHandle(file.release())) RaiseIoError(GetLastError());
}

// Reads the body in blocks into stream and reports the running total after each block, the
// last, empty one included. Returns the error code of a failed read (0 when none failed).
template <typename Report>
DWORD read_blocks(HINTERNET handle, TMemoryStream& stream, Report report) {
    char block[kFileReadSize];
    int64_t total = 0;
    DWORD read = 0;
    DWORD failure = 0;
    do {
        read = 0;
        // When a failed read delivers nothing, read stays 0: nothing is written, the unchanged
        // total is reported once more, and the loop ends returning that code.
        if (!InternetReadFile(handle, block, kFileReadSize, &read)) failure = GetLastError();
        stream.Write(block, read);
        total += read;
        // If each read fills the block, a 3000-byte body reports 1025, 2050, 3000 and then 3000
        // again for the final empty read.
        report(total);
    } while (read != 0);
    return failure;
}

}  // namespace

// Forwards with an empty header list.
std::string TServiceClient::HttpsGet(const std::u16string& url) { return HttpsGet(url, THeaderList{}); }

std::string TServiceClient::HttpsGet(const std::u16string& url, THeaderList Headers) {
    const std::u16string header_text = HeaderText(Headers);
    WriteLog(u"HTTPS GET: " + url);
    std::string body;
    const auto session = open_session(Agent());
    auto handle = open_url(session.get(), url, header_text);
    char block[kTextReadSize];
    DWORD read = 0;
    do {
        read = 0;
        InternetReadFile(handle.get(), block, kTextReadSize, &read);
        body.append(block, read);
    } while (read != 0);
    // The URL handle closes before the result is logged; the session closes on return.
    handle.reset();
    WriteLog(u"HTTPS GET RESULT:" + ansi_to_u16(body));
    return body;
}

std::string TServiceClient::HttpsGet(const std::u16string& url, const std::u16string& FileName, int64_t Size) {
    return HttpsGet(url, THeaderList{}, FileName, Size, nullptr);
}

std::string TServiceClient::HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                     int64_t Size) {
    return HttpsGet(url, std::move(Headers), FileName, Size, nullptr);
}

std::string TServiceClient::HttpsGet(const std::u16string& url, THeaderList Headers, const std::u16string& FileName,
                                     int64_t Size, int32_t* StatusOut) {
    // Starts at 0, so a reply without a readable status still leaves a defined value.
    if (StatusOut) *StatusOut = 0;
    const std::u16string header_text = HeaderText(Headers);
    WriteLog(u"HTTPS GET: " + url);
    const auto session = open_session(Agent());
    const auto handle = open_url(session.get(), url, header_text);
    DWORD number = 0;
    if (StatusOut && query_number(handle.get(), HTTP_QUERY_STATUS_CODE, number))
        *StatusOut = static_cast<int32_t>(number);
    DWORD announced = 0;
    const bool has_length = query_number(handle.get(), HTTP_QUERY_CONTENT_LENGTH, announced);
    // Size 0 means unknown, so the announced length becomes the progress total. For example, Size
    // 0 with a Content-Length of 5000 reports progress out of 5000.
    if (Size == 0 && has_length) Size = announced;

    TMemoryStream stream;
    // The bytes received so far reach the file also when a progress handler raises.
    std::exception_ptr failure;
    DWORD read_error = 0;
    try {
        read_error =
            read_blocks(handle.get(), stream, [&](int64_t total) { DoDownloadProgress(url, total, Size); });
    } catch (...) {
        // The exception is held so that the log line and the file are written first; it is
        // rethrown at the end.
        failure = std::current_exception();
    }
    WriteLogStream(u"HTTPS GET RESULT:", stream);
    // A reply cut off before its end is no file: writing it would hand on a damaged file as
    // if it were whole.
    if (!failure && read_error) RaiseInternetError(u"InternetReadFile", read_error);
    // Receiving fewer bytes than announced, for example 4000 of 5000, raises before the file is
    // written. More than announced passes.
    if (!failure && has_length && stream.Data.size() < announced)
        throw Error(u"Incomplete download " + url);
    write_file(FileName, stream.Data);
    if (failure) std::rethrow_exception(failure);
    return {};  // the URL handle closes, then the session
}

// Appends into the caller's Stream and sends no headers. Size 0 takes the announced length as the
// progress total, as the file variant does.
std::string TServiceClient::HttpsGet(const std::u16string& url, TMemoryStream& Stream, int64_t Size) {
    WriteLog(u"HTTPS GET: " + url);
    const auto session = open_session(Agent());
    auto handle = open_url(session.get(), url, std::u16string());
    DWORD number = 0;
    if (Size == 0 && query_number(handle.get(), HTTP_QUERY_CONTENT_LENGTH, number)) Size = number;
    read_blocks(handle.get(), Stream, [&](int64_t total) { DoDownloadProgress(url, total, Size); });
    handle.reset();
    // The body is logged only at the detail level; WriteLogStream also moves Stream.Position to
    // its end.
    if (LogLevel() == llDetail) WriteLogStream(u"HTTPS GET RESULT:", Stream);
    return {};
}

}  // namespace brenvik
