// Ids from the service are checked before they are stored or used: one of another form is
// refused, and nothing is lost.
#include <gtest/gtest.h>

#include "import/answers/service_ids.h"
#include "import_rig.h"

namespace brenvik::test {
namespace {

TEST(ServiceIds, OnlyTheDocumentedFormsPass) {
    const struct {
        IdForm form;
        std::string id;
        bool valid;
    } cases[] = {
        {IdForm::digits, "1", true},
        {IdForm::digits, "4312345678", true},
        {IdForm::digits, "", false},
        {IdForm::digits, "12a", false},
        {IdForm::digits, "-1", false},
        {IdForm::digits, "1 2", false},
        {IdForm::digits, "12\r\nToken=x", false},
        {IdForm::digits, "1,2", false},
        {IdForm::digits, std::string(64, '7'), true},
        {IdForm::digits, std::string(65, '7'), false},
        {IdForm::list_id, "2AC312F", true},
        {IdForm::list_id, "a-b_C9", true},
        {IdForm::list_id, "", false},
        {IdForm::list_id, "a.b", false},
        {IdForm::list_id, "a/b", false},
        {IdForm::list_id, "a%2F", false},
        {IdForm::list_id, "a,b", false},
        {IdForm::list_id, "a:b", false},
        {IdForm::list_id, "x\n", false},
        {IdForm::list_id, "\xc3\xa4", false},
        {IdForm::member_id, "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}", true},
        {IdForm::member_id, "{0a1b2c3d-4e5f-6789-abcd-ef0123456789}", false},
        {IdForm::member_id, "0A1B2C3D-4E5F-6789-ABCD-EF0123456789", false},
        {IdForm::member_id, "{0A1B2C3D-4E5F-6789-ABCD-EF012345678}", false},
        {IdForm::member_id, "{0A1B2C3D-4E5F-6789-ABCD-EF01234567\n9}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidId(c.form, c.id), c.valid) << static_cast<int>(c.form) << " " << c.id;
}

// A transaction whose list holds an entry with an id of another form: never asked for, never
// remembered, nothing committed; the next run (the entry well formed again) brings the rest.
TEST(ServiceIds, ATransactionEntryOfAnotherFormStopsTheRunUncommitted) {
    ImportRig rig("tx-badid", 3, true);
    rig.service.hook = [](Step step, const std::string&, FakeAnswer& a) {
        if (step != Step::list) return;
        const size_t at = a.body.find("/exercises/1002\"");
        if (at != std::string::npos) a.body.replace(at, 15, "/exercises/10%0A02");
    };
    const RunResult first = rig.Run();
    EXPECT_EQ(first.status, "The service sent an id of an unknown form; it was not stored. No session was lost.");
    EXPECT_EQ(first.handed, (std::vector<int>{1003}));
    EXPECT_TRUE(rig.service.committed.empty());
    EXPECT_EQ(rig.Remembered(), (std::vector<std::string>{"1003"}));
    rig.service.hook = {};
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002}));
    EXPECT_EQ(rig.service.committed, (std::set<int>{1001, 1002, 1003}));
}

// A transaction id of another form is never used in an address: nothing is asked, nothing
// committed, and the next run takes every session.
TEST(ServiceIds, ATransactionIdOfAnotherFormIsNotUsed) {
    ImportRig rig("tx-id", 2, true);
    rig.service.hook = [](Step step, const std::string&, FakeAnswer& a) {
        if (step == Step::create && a.status == 201) a.body = R"({"transaction-id":"1/../../x","resource-uri":"x"})";
    };
    const RunResult first = rig.Run();
    EXPECT_EQ(first.status, "The service sent an id of an unknown form; it was not stored. No session was lost.");
    EXPECT_TRUE(first.handed.empty());
    EXPECT_EQ(rig.transport->requests.size(), 2u);  // the user check and the creation
    rig.service.hook = {};
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002}));
}

// A user id of another form from the token endpoint is refused: it never reaches the ini or an
// address, and the stored one stays.
TEST(ServiceIds, AUserIdOfAnotherFormIsNotStored) {
    ImportRig rig("user-id", 1, true);
    rig.service.token = "NEW";  // the stored token is refused: a new sign-in
    rig.token_user_id = R"("42\r\nATokenNew=x")";
    const RunResult run = rig.Run();
    EXPECT_EQ(run.sign_ins, 1);
    EXPECT_EQ(run.status, "The service sent an id of an unknown form; it was not stored. No session was lost.");
    EXPECT_TRUE(run.handed.empty());
    EXPECT_EQ(rig.ini.Get(u"user", u"UserID"), std::u16string(u"42"));
}

}  // namespace
}  // namespace brenvik::test
