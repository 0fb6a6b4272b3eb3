#include <gtest/gtest.h>

#include "import/answers/response_readers.h"

namespace brenvik {
namespace {

struct IdCase {
    const char* body;
    const char* member_id;
    const char* transaction_id;
};

TEST(ResponseReaders, MemberAndTransactionIds) {
    const IdCase cases[] = {
        {"{}", "", ""},
        {"not json at all", "", ""},
        {"", "", ""},
        {"[1,2]", "", ""},
        {R"({"member-id":"{AB-12}","transaction-id":122})", "{AB-12}", "122"},
        {R"({"member-id":null,"transaction-id":"77"})", "", "77"},
        // Members in front of a syntax error still count.
        {R"({"transaction-id": 9, "resource-uri": "https://x/ )", "", "9"},
        {R"({"member-id": "m1", oops})", "m1", ""},
        {R"({"member-id": {"a": 1}})", "{\"a\":1}", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadMemberID(c.body), c.member_id) << c.body;
        EXPECT_EQ(ReadTransactionID(c.body), c.transaction_id) << c.body;
    }
}

TEST(ResponseReaders, ExerciseListAppendsInOrderAndKeepsWhatWasRead) {
    std::vector<std::u16string> list{u"old"};
    EXPECT_TRUE(ReadExerciseList(R"({"exercises":["https://a/1","https://a/2","https://a/3"]})", &list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"old", u"https://a/1", u"https://a/2", u"https://a/3"}));

    std::vector<std::u16string> partial;
    EXPECT_TRUE(ReadExerciseList(R"({"exercises":["https://a/1","https://a/2", tru)", &partial));
    EXPECT_EQ(partial, (std::vector<std::u16string>{u"https://a/1", u"https://a/2"}));

    std::vector<std::u16string> empty;
    EXPECT_FALSE(ReadExerciseList("{}", &empty));
    EXPECT_FALSE(ReadExerciseList("garbage", &empty));
    EXPECT_FALSE(ReadExerciseList(R"({"exercises":"https://a/1"})", &empty));
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(ReadExerciseList(R"({"exercises":[]})", nullptr));
}

TEST(ResponseReaders, TokenResponse) {
    struct Case {
        const char* body;
        int result;
        const char* token;
        const char* user;
        int32_t expire;
    };
    const Case cases[] = {
        {R"({"access_token":"tok","token_type":"bearer","expires_in":31535999,"x_user_id":12345678})", 1, "tok",
         "12345678", 31535999},
        {R"({"access_token":"tok","x_user_id":"u9"})", 1, "tok", "u9", 0},  // no lifetime: 0
        {R"({"access_token":"tok","expires_in":4294967297})", 1, "tok", "", 1},  // low 32 bits
        {"{}", -1, "", "", 0},
    };
    for (const auto& c : cases) {
        std::string token = "before", user = "before";
        int32_t expire = 7;
        EXPECT_EQ(ReadTokenResponse(c.body, {token, user, expire}), c.result) << c.body;
        EXPECT_EQ(token, c.token) << c.body;
        EXPECT_EQ(user, c.user) << c.body;
        EXPECT_EQ(expire, c.expire) << c.body;
    }
    // A body that is not JSON reads nothing: the fields keep their values.
    std::string token, user = "u";
    int32_t expire = 5;
    EXPECT_EQ(ReadTokenResponse("<html>", {token, user, expire}), -1);
    EXPECT_EQ(user, "u");
    EXPECT_EQ(expire, 5);
}

TEST(ResponseReaders, DeeplyNestedBodyIsCutAtTheNestingLimit) {
    // Writing out a value nested this deep recursed once per level and overflowed the stack.
    std::vector<std::u16string> list;
    EXPECT_TRUE(ReadExerciseList(R"({"exercises":["https://a/1",)" + std::string(200000, '['), &list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], u"https://a/1");
    EXPECT_EQ(list[1], std::u16string(254, u'[') + std::u16string(254, u']'));
    EXPECT_EQ(ReadMemberID(R"({"member-id":"m","deep":)" + std::string(200000, '[')), "m");
}

}  // namespace
}  // namespace brenvik
