// The WinINet transport: one session per call with the timeouts set, then one connection and
// request (request family) or one URL handle (downloads). The reply owns its handles and
// closes them request first, session last. The calls that wait for the server (sending, which
// waits for the answer's head, and reading) run on the transport's helper thread while the
// window keeps handling its messages. Cancel closes the handle of the call in flight (which
// wakes it where the library allows) and ends the window's wait for it at once.
#include <windows.h>
#include <wininet.h>

#include <cstring>
#include <vector>

#include "cloud/encoding/host_port.h"
#include "cloud/transport/secure_channel_warmup_win.h"
#include "cloud/transport/transport.h"
#include "cloud/transport/transport_errors_win.h"
#include "cloud/transport/transport_limits.h"
#include "common/error.h"
#include "common/wide_win.h"
#include "win/blocking_call_win.h"
#include "win/unique_handle_win.h"

namespace brenvik {
namespace {

// API answers and FIT files are the user's data: they stay out of the browser's cache.
constexpr DWORD kNoCache = INTERNET_FLAG_NO_CACHE_WRITE;

// The portable table's flag values are the library's; the certificate flags pinned here are the
// ones SafeRequestFlags strips from every request, never set.
static_assert(kNoAutoRedirect == INTERNET_FLAG_NO_AUTO_REDIRECT);
static_assert(kForbiddenCertificateFlags ==
              (INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID |
               INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS));

// On the session, and again on each request: a stalled answer then ends as a failed step.
void SetTimeouts(HINTERNET handle) {
    DWORD connect = kConnectTimeoutMs, send = kSendTimeoutMs, receive = kReceiveTimeoutMs;
    InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &send, sizeof send);
    InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
    InternetSetOptionW(handle, INTERNET_OPTION_DATA_SEND_TIMEOUT, &send, sizeof send);
    InternetSetOptionW(handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &receive, sizeof receive);
}

win::unique_hinternet OpenSession(const std::u16string& agent) {
    win::unique_hinternet session(InternetOpenW(win::wz(agent), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (session) SetTimeouts(session.get());
    return session;
}

bool QueryNumber(HINTERNET handle, DWORD what, DWORD& value) {
    value = 0;
    DWORD length = sizeof(value);
    DWORD index = 0;
    return HttpQueryInfoW(handle, what | HTTP_QUERY_FLAG_NUMBER, &value, &length, &index) != FALSE;
}

// What a transport and its replies share: the helper that makes the waiting calls, and the
// owner of the request handle whose call waits now. Cancel closes that handle through its
// owner, so the handle still has one owner and is closed once.
struct Flight {
    win::BlockingCaller caller;
    win::unique_hinternet* waiting = nullptr;

    // Runs `call` on the helper while `request` is the handle in flight. The call captures the
    // handle's value and whatever else it needs: after a Cancel it may outlive this frame.
    template <typename F>
    auto On(win::unique_hinternet& request, F&& call) {
        waiting = &request;
        const win::scope_exit done([this] { waiting = nullptr; });
        return caller.Call(std::forward<F>(call));
    }
    void Cancel() {
        if (waiting) waiting->reset();
        caller.Cancel();
    }
};

using FlightPtr = std::shared_ptr<Flight>;

// Sends and waits for the answer's head; no headers at all when `headers` is null.
bool SendRequest(Flight& flight, win::unique_hinternet& request, const std::u16string* headers, const char* body,
                 DWORD body_size) {
    const bool with_headers = headers != nullptr;
    std::wstring text = with_headers ? std::wstring(headers->begin(), headers->end()) : std::wstring();
    std::string data = body ? std::string(body, body_size) : std::string();
    const bool with_body = body != nullptr;
    HINTERNET handle = request.get();
    return flight.On(request, [handle, with_headers, with_body, text = std::move(text), data = std::move(data)]() mutable {
               return HttpSendRequestW(handle, with_headers ? text.c_str() : nullptr,
                                       with_headers ? static_cast<DWORD>(text.size()) : 0,
                                       with_body ? data.data() : nullptr, static_cast<DWORD>(data.size()));
           }) != FALSE;
}

class WinReply final : public HttpReply {
public:
    WinReply(FlightPtr flight, win::unique_hinternet session, win::unique_hinternet connection,
             win::unique_hinternet request, int32_t status)
        : flight_(std::move(flight)),
          session_(std::move(session)),
          connection_(std::move(connection)),
          request_(std::move(request)),
          status_(status) {}
    ~WinReply() override {
        request_.reset();
        connection_.reset();
        session_.reset();
    }

    int32_t Status() override { return status_; }
    std::optional<uint64_t> ContentLength() override {
        DWORD n = 0;
        if (!QueryNumber(request_.get(), HTTP_QUERY_CONTENT_LENGTH, n)) return std::nullopt;
        return n;
    }
    std::u16string Header(const std::u16string& name) override {
        wchar_t buffer[256] = {};
        std::wstring w(name.begin(), name.end());
        wcsncpy(buffer, w.c_str(), 255);
        DWORD length = sizeof buffer;
        DWORD index = 0;
        if (!HttpQueryInfoW(request_.get(), HTTP_QUERY_CUSTOM, buffer, &length, &index)) return {};
        return win::u16(buffer, length / sizeof(wchar_t));
    }
    ReadResult Read(char* buffer, uint32_t size) override {
        // Read into a block the call shares, not into the caller's buffer: an abandoned read
        // may still deliver bytes after the caller has gone.
        if (!block_ || block_->size() < size) block_ = std::make_shared<std::vector<char>>(size);
        auto read = std::make_shared<DWORD>(0);
        HINTERNET handle = request_.get();
        if (!flight_->On(request_, [handle, block = block_, read, size] {
                return InternetReadFile(handle, block->data(), size, read.get());
            }))
            return {0, GetLastError()};
        std::memcpy(buffer, block_->data(), *read);
        return {*read, 0};
    }

private:
    FlightPtr flight_;
    win::unique_hinternet session_, connection_, request_;
    int32_t status_;
    std::shared_ptr<std::vector<char>> block_;
};

class WinInetTransport final : public Transport {
public:
    WinInetTransport() : flight_(std::make_shared<Flight>()) {}

    std::unique_ptr<HttpReply> Send(const std::u16string& agent, const RequestVerb& verb, const std::u16string& server,
                                    const std::u16string& resource, const std::u16string& header_text,
                                    const std::string& body, const std::function<void(int)>& before_raise) override {
        const auto fail = [&](int step, const char16_t* what) {
            const DWORD code = GetLastError();  // before anything else can change it
            before_raise(step);
            RaiseInternetError(what, code);
        };
        if (flight_->caller.IsCancelled()) throw Cancelled();
        win::unique_hinternet session = OpenSession(agent);
        if (!session) fail(1, u"InternetOpen");
        const HostPort hp = SplitHostPort(server, verb.port);
        win::unique_hinternet connection(
            InternetConnectW(session.get(), win::wz(hp.host), hp.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection) fail(2, u"InternetConnect");
        win::unique_hinternet request(HttpOpenRequestW(connection.get(), win::wz(verb.verb), win::wz(resource),
                                                       win::wz(verb.version), L"", nullptr,
                                                       SafeRequestFlags(verb.flags | kNoCache), 0));
        if (!request) fail(3, u"HttpOpenRequest");
        SetTimeouts(request.get());

        const bool no_headers = verb.absent_empty_headers && header_text.empty();
        const char* body_data = verb.send_body ? body.data() : nullptr;
        const DWORD body_size = verb.send_body ? static_cast<DWORD>(body.size()) : 0;
        if (!SendRequest(*flight_, request, no_headers ? nullptr : &header_text, body_data, body_size))
            fail(4, u"HttpSendRequest");

        DWORD status = 0;
        if (!QueryNumber(request.get(), HTTP_QUERY_STATUS_CODE, status)) fail(5, u"HttpQueryInfo");
        return std::make_unique<WinReply>(flight_, std::move(session), std::move(connection), std::move(request),
                                          static_cast<int32_t>(status));
    }

    std::unique_ptr<HttpReply> OpenUrl(const std::u16string& agent, const std::u16string& url,
                                       const std::u16string& header_text) override {
        if (flight_->caller.IsCancelled()) throw Cancelled();
        win::unique_hinternet session = OpenSession(agent);
        if (!session) throw Error(std::string("Unable to initialize Wininet"));
        // What InternetOpenUrl does, step by step, so that the request handle gets the
        // timeouts before it is sent (not every WinINet passes the session's on to it).
        const std::wstring wide(url.begin(), url.end());
        wchar_t host[256] = {}, path[2048] = {}, extra[2048] = {};
        URL_COMPONENTSW parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host;
        parts.dwHostNameLength = 256;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = 2048;
        parts.lpszExtraInfo = extra;
        parts.dwExtraInfoLength = 2048;
        const auto cannot_open = [&] { throw Error(u"Cannot open URL " + url); };
        if (!InternetCrackUrlW(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) cannot_open();
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        win::unique_hinternet connection(
            InternetConnectW(session.get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection) cannot_open();
        const std::wstring object = std::wstring(path) + extra;
        // A redirect is not followed: its status reaches the caller (see transport_downloads.cpp).
        const DWORD flags = SafeRequestFlags(INTERNET_FLAG_RELOAD | kNoCache | (secure ? INTERNET_FLAG_SECURE : 0));
        win::unique_hinternet request(
            HttpOpenRequestW(connection.get(), L"GET", object.c_str(), nullptr, nullptr, nullptr, flags, 0));
        if (!request) cannot_open();
        SetTimeouts(request.get());
        if (!SendRequest(*flight_, request, header_text.empty() ? nullptr : &header_text, nullptr, 0))
            cannot_open();
        DWORD status = 0;
        const int32_t code =
            QueryNumber(request.get(), HTTP_QUERY_STATUS_CODE, status) ? static_cast<int32_t>(status) : 0;
        return std::make_unique<WinReply>(flight_, std::move(session), std::move(connection), std::move(request), code);
    }

    std::u16string ErrorText(uint32_t code) override { return InternetErrorText(code); }
    void Cancel() override { flight_->Cancel(); }

private:
    SecureChannelWarmUp warm_up_;
    FlightPtr flight_;
};

}  // namespace

std::shared_ptr<Transport> PlatformTransport() { return std::make_shared<WinInetTransport>(); }

}  // namespace brenvik
