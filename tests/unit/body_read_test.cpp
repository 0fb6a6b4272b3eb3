// The body reader's bound: an answer larger than its limit fails with AnswerTooLargeError, before
// any read when its announced length says so, and at the block that crosses it otherwise; the
// verbs bound text answers at 1 MB and downloads at 256 MB.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "cloud/transport/body_read.h"
#include "cloud/client/service_client.h"
#include "cloud/transport/transport_limits.h"
#include "fake_transport.h"

namespace brenvik::test {
namespace {

// A stream of `size` bytes ('x') in blocks of at most `block`, generated as it is read, with or
// without an announced length (which may differ from the bytes that come).
class StreamReply final : public HttpReply {
public:
    StreamReply(uint64_t size, std::optional<uint64_t> announced, int32_t status = 200, uint32_t block = 65536)
        : size_(size), announced_(announced), status_(status), block_(block) {}
    int32_t Status() override { return status_; }
    std::optional<uint64_t> ContentLength() override { return announced_; }
    std::u16string Header(const std::u16string&) override { return {}; }
    ReadResult Read(char* buffer, uint32_t size) override {
        ++reads;
        const auto n = static_cast<uint32_t>(std::min<uint64_t>({size, block_, size_ - delivered}));
        std::fill_n(buffer, n, 'x');
        delivered += n;
        return {n, 0};
    }
    int reads = 0;
    uint64_t delivered = 0;

private:
    uint64_t size_;
    std::optional<uint64_t> announced_;
    int32_t status_;
    uint32_t block_;
};

// Hands out one prepared reply for every call.
class ReplyTransport final : public Transport {
public:
    explicit ReplyTransport(std::function<std::unique_ptr<HttpReply>()> make) : make_(std::move(make)) {}
    std::unique_ptr<HttpReply> Send(const std::u16string&, const RequestVerb&, const std::u16string&,
                                    const std::u16string&, const std::u16string&, const std::string&,
                                    const std::function<void(int)>&) override {
        return make_();
    }
    std::unique_ptr<HttpReply> OpenUrl(const std::u16string&, const std::u16string&, const std::u16string&) override {
        return make_();
    }
    std::u16string ErrorText(uint32_t) override { return u"fake error"; }

private:
    std::function<std::unique_ptr<HttpReply>()> make_;
};

bool FileExists(const std::u16string& path) { return std::filesystem::exists(u16_to_utf8(path)); }

// The message of the AnswerTooLargeError that call raises, "" when it raises none.
std::string TooLarge(const std::function<void()>& call) {
    try {
        call();
    } catch (const AnswerTooLargeError& e) {
        return e.what();
    }
    return "";
}

TEST(BodyRead, UpToTheLimitIsReadWholeAndOneByteMoreFails) {
    FakeTransport transport([](const FakeRequest&) { return FakeAnswer{}; });
    for (const std::optional<uint64_t> announced : {std::optional<uint64_t>(), std::optional<uint64_t>(1000)}) {
        SCOPED_TRACE(announced ? "announced" : "not announced");
        StreamReply exact(1000, announced, 200, 300);
        EXPECT_EQ(ReadWholeBody(transport, exact, u"u", 1000), std::string(1000, 'x'));
    }
    // Not announced: the read that crosses the limit fails, and no byte past it is handed on.
    StreamReply endless(1u << 20, std::nullopt, 200, 300);
    uint64_t handed = 0;
    EXPECT_EQ(TooLarge([&] {
                  ReadBody(transport, endless, u"u", 1000, [&](const char*, uint32_t n) { handed += n; });
              }),
              "The service's answer is larger than 1000 bytes.");
    EXPECT_EQ(handed, 900u);
    EXPECT_EQ(endless.delivered, 1200u);
    // More bytes than announced count as well.
    StreamReply lying(2000, 10, 200, 300);
    EXPECT_NE(TooLarge([&] { ReadWholeBody(transport, lying, u"u", 1000); }), "");
}

TEST(BodyRead, AnAnnouncedLengthOverTheLimitFailsBeforeAnyRead) {
    FakeTransport transport([](const FakeRequest&) { return FakeAnswer{}; });
    StreamReply big(0, kMaxFileDownloadBytes + 1);
    try {
        ReadWholeBody(transport, big, u"u", kMaxFileDownloadBytes);
        FAIL() << "no error";
    } catch (const AnswerTooLargeError& e) {
        EXPECT_STREQ(e.what(), "The service's answer is larger than 256 MB.");
        EXPECT_EQ(e.Limit(), kMaxFileDownloadBytes);
    }
    EXPECT_EQ(big.reads, 0);
}

TEST(BodyRead, TextAnswersAreBoundAtOneMegabyteAndDownloadsAt256) {
    EXPECT_EQ(kMaxTextAnswerBytes, 1024u * 1024u);
    EXPECT_EQ(kMaxFileDownloadBytes, 256u * 1024u * 1024u);
    const std::string text_error = "The service's answer is larger than 1 MB.";
    const std::string file_error = "The service's answer is larger than 256 MB.";
    uint64_t size = 0;
    std::optional<uint64_t> announced;
    TFlowClient client;
    client.SetTransport(std::make_shared<ReplyTransport>([&] { return std::make_unique<StreamReply>(size, announced); }));
    std::string response = "stale";
    int32_t status = -1;
    const auto post = [&] { client.HttpsPost(u"api", u"/v3/x", {}, "", response); };
    const auto get = [&] { client.HttpsGet(u"https://api/v3/x", {}, &status); };

    // Exactly 1 MB is an answer; one byte more is none, announced or not.
    size = kMaxTextAnswerBytes;
    EXPECT_EQ(TooLarge(post), "");
    EXPECT_EQ(response.size(), kMaxTextAnswerBytes);
    for (const bool announce : {false, true}) {
        SCOPED_TRACE(announce ? "announced" : "not announced");
        size = kMaxTextAnswerBytes + 1;
        announced = announce ? std::optional<uint64_t>(size) : std::nullopt;
        EXPECT_EQ(TooLarge(post), text_error);
        EXPECT_EQ(response, "");
        EXPECT_EQ(TooLarge(get), text_error);
        EXPECT_EQ(status, 200);
    }

    // A file of more than 1 MB is a file; one announced over 256 MB is refused unread, and no
    // file is written.
    const std::string dir = ::testing::TempDir();
    const std::u16string file = utf8_to_u16(dir + "body_read_test.bin");
    size = 3u << 20;
    announced = size;
    EXPECT_EQ(TooLarge([&] { client.HttpsGet(u"https://api/v3/x/fit", {}, file, 0, &status); }), "");
    EXPECT_EQ(client.LastBodySize(), 3u << 20);
    std::filesystem::remove(u16_to_utf8(file));
    size = 0;
    announced = kMaxFileDownloadBytes + 1;
    EXPECT_EQ(TooLarge([&] { client.HttpsGet(u"https://api/v3/x/fit", {}, file, 0, &status); }), file_error);
    EXPECT_FALSE(FileExists(file));
    TMemoryStream stream;
    EXPECT_EQ(TooLarge([&] { client.HttpsGet(u"https://api/v3/x", stream, 0); }), file_error);
    EXPECT_TRUE(stream.Data.empty());
}

}  // namespace
}  // namespace brenvik::test
