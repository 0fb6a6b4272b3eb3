// The request family: one session, one connection and one request per call, closed in
// reverse order on every path.
#include <windows.h>
#include <wininet.h>

#include "cloud/host_port.h"
#include "cloud/progress_hook.h"
#include "cloud/request_verbs.h"
#include "cloud/service_client.h"
#include "cloud/transport_errors_win.h"
#include "common/text.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

// Size of read_all's stack block and of each read request: a 3000-byte body arrives as 1025, 1025
// and 950 bytes, then a zero-byte read ends the loop.
constexpr DWORD kReadSize = 1025;

// Appends the rest of the body to out block by block and does not clear out first; Run clears the
// response before any handle is opened.
void read_all(HINTERNET request, std::string& out) {
    char block[kReadSize];
    DWORD read = 0;
    // A failed read reports 0 bytes and so ends the body like the end of the reply does.
    do {
        // Reset before each call, so a read that fails without setting the count appends nothing
        // and stops the loop.
        read = 0;
        InternetReadFile(request, block, kReadSize, &read);
        out.append(block, read);
    } while (read != 0);
}

// Makes one availability query and one read, with no loop, and replaces out with what arrived; a
// failed query raises through RaiseInternetError.
void read_available(HINTERNET request, std::string& out) {
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
        const DWORD code = GetLastError();  // before the message text is built
        RaiseInternetError(u"InternetQueryDataAvailable", code);
    }
    // Sized to the reported count so the read can write straight into the string's buffer; with 0
    // available, out ends empty.
    out.resize(available);
    DWORD read = 0;
    InternetReadFile(request, out.data(), available, &read);
    // Only what arrived: a short read must not leave unfilled bytes in the body.
    out.resize(read);
}

// Carries one call of the family through its steps for one verb row: the client for logs and
// errors, the row that drives every choice, and server plus resource ("srv" and "/up" give
// "srv/up") as the target text of the log lines.
class RequestCall {
public:
    RequestCall(TServiceClient& client, const RequestVerb& verb, const std::u16string& server,
                const std::u16string& resource)
        : client_(client), verb_(verb), target_(server + resource) {}

    // Logs, opens session, connection and request, sends, reads the status and maybe the body, and
    // returns the numeric HTTP status; each failed step goes to Fail, which throws while the
    // handles already opened close on the way out.
    int32_t Run(const std::u16string& server, const std::u16string& resource, const THeaderList& headers,
                const std::string& body, std::string& response) {
        const std::u16string header_text = HeaderText(headers);
        client_.WriteLog(verb_.log_first + target_);
        // Cleared before anything can fail, so on a throw or an unread body the caller gets an
        // empty response rather than an older one.
        response.clear();

        win::unique_hinternet session(
            InternetOpenW(win::wz(client_.Agent()), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        // The numbers 1 to 5 passed to Fail are the step numbers of the error log line.
        if (!session) Fail(1, u"InternetOpen");
        const HostPort hp = SplitHostPort(server, verb_.port);
        win::unique_hinternet connection(InternetConnectW(session.get(), win::wz(hp.host), hp.port, nullptr, nullptr,
                                                          INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection) Fail(2, u"InternetConnect");
        // Verb text, HTTP version and flags all come from the row, so one code path serves post,
        // put, update and delete.
        win::unique_hinternet request(HttpOpenRequestW(connection.get(), win::wz(verb_.verb), win::wz(resource),
                                                       win::wz(verb_.version), L"", nullptr, verb_.flags, 0));
        if (!request) Fail(3, u"HttpOpenRequest");
        // Progress runs 30 after opening, 60 after sending and 80 after reading, and only for rows
        // with moves_progress.
        if (verb_.moves_progress) PostProgress(30);

        // Some rows hand no header pointer at all when there are no headers; the length passed is
        // 0 either way.
        const bool no_headers = verb_.absent_empty_headers && header_text.empty();
        // A row without send_body sends no body even when body is not empty; HttpSendRequestW
        // takes a non-const pointer, hence the cast.
        void* body_data = verb_.send_body ? const_cast<char*>(body.data()) : nullptr;
        const DWORD body_size = verb_.send_body ? static_cast<DWORD>(body.size()) : 0;
        if (!HttpSendRequestW(request.get(), no_headers ? nullptr : win::wz(header_text),
                              static_cast<DWORD>(header_text.size()), body_data, body_size))
            Fail(4, u"HttpSendRequest");
        if (verb_.moves_progress) PostProgress(60);

        // HTTP_QUERY_FLAG_NUMBER makes the status arrive as a DWORD, so length is its size and
        // index 0 asks for the first occurrence.
        DWORD status = 0;
        DWORD length = sizeof(status);
        DWORD index = 0;
        if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, &index))
            Fail(5, u"HttpQueryInfo");
        const auto code = static_cast<int32_t>(status);
        client_.WriteLog(verb_.log_status + ascii_to_u16(std::to_string(code)));

        // The row's read mode and the status decide whether a body is read at all; AvailableOn200
        // takes one available chunk, any other mode reads to the end.
        if (ReadsBody(verb_.read, code)) {
            if (verb_.read == BodyRead::AvailableOn200)
                read_available(request.get(), response);
            else
                read_all(request.get(), response);
        }
        if (verb_.moves_progress) PostProgress(80);
        if (client_.LogLevel() == llDetail) client_.WriteLog(verb_.log_body + ansi_to_u16(response));
        return code;  // request, connection and session close here, in this order
    }

private:
    // Takes GetLastError before WriteLog can change it, logs "ErrorN POST: target" for rows with
    // numbered_errors (a failed connect gives "Error2 POST: srv/up"), then raises with the failing
    // function's name.
    [[noreturn]] void Fail(int step, const std::u16string& what) {
        const DWORD code = GetLastError();
        if (verb_.numbered_errors)
            client_.WriteLog(u"Error" + ascii_to_u16(std::to_string(step)) + u" POST: " + target_);
        RaiseInternetError(what, code);
    }

    TServiceClient& client_;
    // A reference, so the verb row must outlive the call.
    const RequestVerb& verb_;
    const std::u16string target_;
};

// Server and resource go in twice: once for the log target text, once for the connection and the
// request.
int32_t run(TServiceClient& client, const RequestVerb& verb, const std::u16string& server,
            const std::u16string& resource, const THeaderList& headers, const std::string& body,
            std::string& response) {
    return RequestCall(client, verb, server, resource).Run(server, resource, headers, body, response);
}

}  // namespace

int32_t TServiceClient::HttpsPost(const std::u16string& ServerName, const std::u16string& Resource,
                                  THeaderList Headers, const std::string& PostData, std::string& Response) {
    return run(*this, kHttpsPost, ServerName, Resource, Headers, PostData, Response);
}

int32_t TServiceClient::HttpsPostEx(const std::u16string& ServerName, const std::u16string& Resource,
                                    THeaderList Headers, TMemoryStream& PostData, std::string& Response) {
    // The whole memory of the stream, whatever its position.
    return run(*this, kHttpsPostEx, ServerName, Resource, Headers, PostData.Data, Response);
}

int32_t TServiceClient::HttpsPutEx(const std::u16string& ServerName, const std::u16string& Resource,
                                   THeaderList Headers, const std::string& PostData, std::string& Response) {
    return run(*this, kHttpsPutEx, ServerName, Resource, Headers, PostData, Response);
}

int32_t TServiceClient::HttpPost(const std::u16string& ServerName, const std::u16string& Resource,
                                 THeaderList Headers, const std::string& PostData, std::string& Response) {
    return run(*this, kHttpPost, ServerName, Resource, Headers, PostData, Response);
}

int32_t TServiceClient::HttpsUpdate(const std::u16string& ServerName, const std::u16string& Resource,
                                    THeaderList Headers, const std::string& PostData, std::string& Response) {
    return run(*this, kHttpsUpdate, ServerName, Resource, Headers, PostData, Response);
}

int32_t TServiceClient::HttpsDelete(const std::u16string& ServerName, const std::u16string& Resource,
                                    THeaderList Headers, const std::string& PostData, std::string& Response) {
    return run(*this, kHttpsDelete, ServerName, Resource, Headers, PostData, Response);
}

}  // namespace brenvik
