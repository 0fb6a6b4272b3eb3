// What the service remembers: users and their exercises, codes, tokens, open transactions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "scenario.h"

namespace flow_sim {

// Seconds on a monotonic clock; tests pass their own.
using Clock = std::function<std::int64_t()>;
Clock steady_clock_seconds();

constexpr std::int64_t code_lifetime_seconds = 600;  // the default; the scenario may change it
constexpr std::int64_t recent_window_seconds = 30 * 86400;  // what GET /v3/exercises lists
constexpr std::uint64_t first_exercise_id = 1000001;
constexpr std::uint64_t first_transaction_id = 101;

struct Exercise {
  std::uint64_t id = 0;
  std::size_t fit_size = 0;
  bool has_fit = true;
  bool committed = false;
  std::string hashed_id;         // its id on the non-transactional routes
  std::int64_t upload_unix = 0;  // wall clock, Unix seconds
  std::string summary;           // members replacing the summary's defaults (JSON object text)
};

// The id of an exercise on the non-transactional routes: 16 lowercase hex digits that follow
// from the seed and the exercise id alone, never all digits.
std::string hashed_exercise_id(std::uint64_t exercise_id, std::uint64_t seed);

struct Transaction {
  std::uint64_t id = 0;
  std::vector<std::uint64_t> exercise_ids;
};

struct User {
  std::uint64_t id = 0;
  bool registered = false;
  std::string member_id;
  bool consents = true;
  std::vector<Exercise> exercises;
  std::optional<Transaction> open_transaction;
};

struct IssuedToken {
  std::string access_token;
  std::uint64_t user_id = 0;
};

enum class Registration { registered, already_registered, consents_missing, unknown_user };

class ServiceState {
 public:
  ServiceState(const Scenario& scenario, std::uint64_t seed, Clock clock);

  std::string issue_code(std::uint64_t user_id);
  // A code works once and only within its lifetime.
  std::optional<IssuedToken> redeem_code(const std::string& code);
  std::optional<std::uint64_t> user_for_token(const std::string& token) const;

  const User* user(std::uint64_t id) const;
  Registration register_user(std::uint64_t id, const std::string& member_id);
  // Unregisters the user and revokes every token issued for it.
  void delete_user(std::uint64_t id);

  // A new transaction takes up to `max` exercises not yet committed and replaces the user's open
  // one; none when nothing is left to offer.
  std::optional<Transaction> create_transaction(std::uint64_t user_id, int max);
  const Transaction* transaction(std::uint64_t user_id, std::uint64_t transaction_id) const;
  const Exercise* exercise_in(std::uint64_t user_id, std::uint64_t transaction_id,
                              std::uint64_t exercise_id) const;
  // Marks the transaction's exercises committed; false for an unknown transaction.
  bool commit(std::uint64_t user_id, std::uint64_t transaction_id);
  int commits() const { return commits_; }

  // The sim's wall clock (Unix seconds): the scenario's "now" (or the real time at start)
  // plus the time passed since.
  std::int64_t wall_now() const;
  // Exercises uploaded less than 30 days ago, in id order.
  std::vector<const Exercise*> recent_exercises(std::uint64_t user_id) const;
  const Exercise* recent_exercise(std::uint64_t user_id, const std::string& hashed_id) const;
  // Adds exercises to the user (uploaded now unless their description says otherwise); the new ones,
  // or none for an unknown user.
  std::vector<Exercise> add_exercises(std::uint64_t user_id, const std::vector<ExerciseSpec>& wanted);

 private:
  std::string random_hex(std::size_t chars);
  User* user_mut(std::uint64_t id);
  Exercise make_exercise(const ExerciseSpec& wanted, std::int64_t default_upload);

  Clock clock_;
  std::uint64_t seed_;
  std::int64_t code_lifetime_;
  std::int64_t clock_start_;
  std::int64_t wall_start_;
  std::uint64_t next_exercise_id_ = first_exercise_id;
  int commits_ = 0;
  std::mt19937_64 rng_;
  std::vector<User> users_;
  struct Code {
    std::uint64_t user_id;
    std::int64_t issued;
    bool used;
  };
  std::map<std::string, Code> codes_;
  std::map<std::string, std::uint64_t> tokens_;
  std::uint64_t next_transaction_id_ = first_transaction_id;
};

}  // namespace flow_sim
