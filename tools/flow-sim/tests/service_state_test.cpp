/*
 * Tests ServiceState, which holds the simulated service's mutable state for one scenario. It
 * covers authorization codes that are redeemed for access tokens, token lookup, exercise
 * transactions, and user registration and deletion. The seed given at construction decides which
 * tokens are generated, and an injected Clock decides when codes expire.
 */
#include "service_state.h"

#include <gtest/gtest.h>

namespace flow_sim {
namespace {

// User 11 starts registered with the given number of 200-byte exercises that have FIT data. User
// 22 is unregistered, holds the token "pre-issued", and has one 300-byte exercise without FIT
// data.
Scenario two_users(std::size_t exercises_of_first) {
  Scenario s;
  UserSpec a;
  a.user_id = 11;
  a.registered = true;
  a.exercises.assign(exercises_of_first, ExerciseSpec{200, true, std::nullopt, {}});
  UserSpec b;
  b.user_id = 22;
  b.token = "pre-issued";
  b.exercises.assign(1, ExerciseSpec{300, false, std::nullopt, {}});
  s.users = {a, b};
  return s;
}

struct FakeClock {
  std::int64_t now = 1000;
  Clock clock() {
    // The lambda captures this, so the FakeClock must outlive every ServiceState given its clock.
    // Raising now moves time forward for those states.
    return [this] { return now; };
  }
};

TEST(Codes, WorkOnceAndOnlyWithinTenMinutes) {
  const struct {
    std::int64_t wait;
    bool valid;
  } cases[] = {{0, true}, {code_lifetime_seconds - 1, true}, {code_lifetime_seconds, false}};
  for (const auto& c : cases) {
    FakeClock t;
    ServiceState state(two_users(1), 1, t.clock());
    const std::string code = state.issue_code(11);
    t.now += c.wait;
    const auto token = state.redeem_code(code);
    ASSERT_EQ(token.has_value(), c.valid) << "after " << c.wait << " s";
    // A code cannot be used twice, whether the first redemption succeeded or came too late.
    EXPECT_EQ(state.redeem_code(code), std::nullopt) << "second use";
    if (!token) continue;
    EXPECT_EQ(token->user_id, 11u);
    EXPECT_EQ(state.user_for_token(token->access_token), 11u);
  }
  FakeClock t;
  ServiceState state(two_users(1), 1, t.clock());
  EXPECT_EQ(state.redeem_code("never-issued"), std::nullopt);
}

TEST(Codes, TokensAreDistinctAndFollowTheSeed) {
  FakeClock t;
  ServiceState a(two_users(1), 42, t.clock()), b(two_users(1), 42, t.clock()),
      c(two_users(1), 43, t.clock());
  const auto ta1 = a.redeem_code(a.issue_code(11))->access_token;
  const auto ta2 = a.redeem_code(a.issue_code(11))->access_token;
  EXPECT_NE(ta1, ta2);
  // A state with the same seed issues the same first token, and a different seed issues a
  // different one.
  EXPECT_EQ(b.redeem_code(b.issue_code(11))->access_token, ta1);
  EXPECT_NE(c.redeem_code(c.issue_code(11))->access_token, ta1);
}

TEST(Transactions, TakeAtMostTheCapAndCommitRemovesThem) {
  FakeClock t;
  // User 11 has 53 exercises, more than one transaction's cap of 50 can take.
  ServiceState state(two_users(53), 1, t.clock());
  const auto first = state.create_transaction(11, 50);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->exercise_ids.size(), 50u);
  EXPECT_EQ(first->exercise_ids.front(), first_exercise_id);
  EXPECT_EQ(first->exercise_ids.back(), first_exercise_id + 49);
  ASSERT_NE(state.exercise_in(11, first->id, first_exercise_id + 49), nullptr);
  // exercise_in only finds exercises that belong to the given transaction, and id + 50 is not
  // among them.
  EXPECT_EQ(state.exercise_in(11, first->id, first_exercise_id + 50), nullptr);

  EXPECT_TRUE(state.commit(11, first->id));
  EXPECT_FALSE(state.commit(11, first->id)) << "a committed transaction is gone";
  EXPECT_EQ(state.transaction(11, first->id), nullptr);

  const auto second = state.create_transaction(11, 50);
  ASSERT_TRUE(second);
  EXPECT_NE(second->id, first->id);
  const std::vector<std::uint64_t> rest{first_exercise_id + 50, first_exercise_id + 51,
                                        first_exercise_id + 52};
  // Committed exercises are not offered again, so the second transaction holds only the remaining
  // three.
  EXPECT_EQ(second->exercise_ids, rest);
  EXPECT_TRUE(state.commit(11, second->id));
  EXPECT_EQ(state.create_transaction(11, 50), std::nullopt) << "nothing new";
}

TEST(Transactions, UncommittedOneIsReplacedAndOffersTheSameAgain) {
  FakeClock t;
  ServiceState state(two_users(2), 1, t.clock());
  const auto first = state.create_transaction(11, 50);
  const auto again = state.create_transaction(11, 50);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(again->exercise_ids, first->exercise_ids);
  // Creating a new transaction replaces the open one, so the first id can no longer be committed.
  EXPECT_FALSE(state.commit(11, first->id)) << "replaced";
  // A transaction can only be committed by the user it belongs to.
  EXPECT_FALSE(state.commit(22, again->id)) << "another user's";
  EXPECT_TRUE(state.commit(11, again->id));
}

TEST(Users, RegistrationOutcomes) {
  FakeClock t;
  Scenario s = two_users(0);
  s.users[1].consents = false;
  ServiceState state(s, 1, t.clock());
  // User 11 is already registered, user 22 has withdrawn consent, and no user 99 exists.
  EXPECT_EQ(state.register_user(11, "m"), Registration::already_registered);
  EXPECT_EQ(state.register_user(22, "m"), Registration::consents_missing);
  EXPECT_EQ(state.register_user(99, "m"), Registration::unknown_user);
  s.users[1].consents = true;
  ServiceState fresh(s, 1, t.clock());
  // The member id is stored exactly as given, braces included.
  EXPECT_EQ(fresh.register_user(22, "{M}"), Registration::registered);
  EXPECT_TRUE(fresh.user(22)->registered);
  EXPECT_EQ(fresh.user(22)->member_id, "{M}");
}

TEST(Users, DeleteRevokesEveryTokenAndTheRegistration) {
  FakeClock t;
  ServiceState state(two_users(1), 1, t.clock());
  const auto issued = state.redeem_code(state.issue_code(22))->access_token;
  ASSERT_EQ(state.user_for_token("pre-issued"), 22u);
  ASSERT_EQ(state.register_user(22, "m"), Registration::registered);
  // Gives user 22 a token from a code, a registration and an open transaction, so that deletion
  // has each of them to clear.
  ASSERT_TRUE(state.create_transaction(22, 50));

  state.delete_user(22);
  EXPECT_EQ(state.user_for_token("pre-issued"), std::nullopt);
  EXPECT_EQ(state.user_for_token(issued), std::nullopt);
  // The user record itself remains after deletion; only its registration, member id and open
  // transaction are cleared.
  EXPECT_FALSE(state.user(22)->registered);
  EXPECT_EQ(state.user(22)->member_id, "");
  EXPECT_FALSE(state.user(22)->open_transaction);
  EXPECT_TRUE(state.user(11)->registered) << "others keep theirs";
}

}  // namespace
}  // namespace flow_sim
