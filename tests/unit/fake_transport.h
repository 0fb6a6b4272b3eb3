#pragma once
// A transport that behaves as WinINet does, answering from a function: a dropped reply is
// status 0 with an empty body, a cut reply announces its full length and ends early without
// an error (only the read loop can tell), a stalled one raises the timeout the session's
// limits end it with. Cancel makes the call in flight give up with Cancelled, and every later
// one, as the platform transport does.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/transport/transport.h"
#include "common/error.h"
#include "common/text.h"

namespace brenvik::test {

struct FakeRequest {
    std::string method, url, headers, body;  // url: "https://" + server + resource for the request family
};

struct FakeAnswer {
    // broken: a read fails halfway; timed_out: the receive timeout ends a read halfway
    enum Delivery { whole, dropped, cut, stalled, broken, timed_out };
    FakeAnswer() = default;
    FakeAnswer(int32_t s, std::string b, std::map<std::u16string, std::u16string> h = {}, Delivery d = whole)
        : status(s), body(std::move(b)), headers(std::move(h)), delivery(d) {}
    int32_t status = 200;
    std::string body;
    std::map<std::u16string, std::u16string> headers;
    Delivery delivery = whole;
    std::optional<uint64_t> announce;  // a length to announce in place of the body's own
};

class FakeReply final : public HttpReply {
public:
    explicit FakeReply(FakeAnswer a, std::shared_ptr<const bool> cancelled = std::make_shared<bool>(false))
        : a_(std::move(a)), cancelled_(std::move(cancelled)) {
        if (a_.delivery == FakeAnswer::dropped) a_ = FakeAnswer{0, "", {}, FakeAnswer::dropped};
        announced_ = a_.body.size();
        // A cut reply stops halfway; an empty one announces bytes that never come.
        if (a_.announce) announced_ = *a_.announce;
        if (a_.delivery == FakeAnswer::cut || a_.delivery == FakeAnswer::broken ||
            a_.delivery == FakeAnswer::timed_out) {
            if (a_.body.empty()) announced_ = 2;
            a_.body.resize(a_.body.size() / 2);
        }
    }
    int32_t Status() override { return a_.status; }
    std::optional<uint64_t> ContentLength() override {
        if (a_.delivery == FakeAnswer::dropped) return std::nullopt;
        return announced_;
    }
    std::u16string Header(const std::u16string& name) override {
        const auto it = a_.headers.find(name);
        return it == a_.headers.end() ? std::u16string() : it->second;
    }
    ReadResult Read(char* buffer, uint32_t size) override {
        if (*cancelled_) throw Cancelled();
        // Small pieces, so that the reader's loop runs more than once.
        const uint32_t n = std::min<uint32_t>({size, 7, static_cast<uint32_t>(a_.body.size() - pos_)});
        if (n == 0 && a_.delivery == FakeAnswer::broken) return {0, 12030};  // connection aborted
        if (n == 0 && a_.delivery == FakeAnswer::timed_out) return {0, 12002};
        std::copy_n(a_.body.data() + pos_, n, buffer);
        pos_ += n;
        return {n, 0};
    }

private:
    FakeAnswer a_;
    std::shared_ptr<const bool> cancelled_;
    uint64_t announced_ = 0;
    size_t pos_ = 0;
};

class FakeTransport final : public Transport {
public:
    explicit FakeTransport(std::function<FakeAnswer(const FakeRequest&)> serve) : serve_(std::move(serve)) {}

    std::unique_ptr<HttpReply> Send(const std::u16string&, const RequestVerb& verb, const std::u16string& server,
                                    const std::u16string& resource, const std::u16string& header_text,
                                    const std::string& body, const std::function<void(int)>& before_raise) override {
        if (*cancelled_) throw Cancelled();
        FakeAnswer a = Serve({u16_to_utf8(verb.verb), u16_to_utf8(u"https://" + server + resource),
                              u16_to_utf8(header_text), body});
        if (*cancelled_) throw Cancelled();  // cancelled while the service took its time
        if (a.delivery == FakeAnswer::stalled) {
            before_raise(4);
            throw Error("HttpSendRequest Error 12002 Description The operation timed out");
        }
        return std::make_unique<FakeReply>(std::move(a), cancelled_);
    }
    std::unique_ptr<HttpReply> OpenUrl(const std::u16string&, const std::u16string& url,
                                       const std::u16string& header_text) override {
        if (*cancelled_) throw Cancelled();
        FakeAnswer a = Serve({"GET", u16_to_utf8(url), u16_to_utf8(header_text), ""});
        if (*cancelled_) throw Cancelled();
        if (a.delivery == FakeAnswer::stalled) throw Error(u"Cannot open URL " + url);
        return std::make_unique<FakeReply>(std::move(a), cancelled_);
    }
    std::u16string ErrorText(uint32_t) override { return u"fake error"; }
    void Cancel() override {
        *cancelled_ = true;
        ++cancels;
    }

    std::vector<FakeRequest> requests;
    int cancels = 0;

private:
    FakeAnswer Serve(FakeRequest r) {
        requests.push_back(r);
        return serve_(requests.back());
    }
    std::function<FakeAnswer(const FakeRequest&)> serve_;
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

}  // namespace brenvik::test
