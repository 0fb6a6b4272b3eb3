/*
 * Holds the simulator's mutable state: users and their exercises, authorization codes, bearer
 * tokens, each user's single open transaction and the commit count. Time is read through the
 * injected Clock. wall_now() adds the clock's elapsed seconds to a wall-clock start, either the
 * scenario's now_unix or the system time, so upload ages and the recent window agree even with a
 * faked clock. A code becomes a token through issue_code and then redeem_code, and an exercise
 * becomes committed through create_transaction and then commit.
 */
#include "service_state.h"

#include <chrono>

namespace flow_sim {

// steady_clock's epoch is unspecified, so only differences between readings mean anything.
Clock steady_clock_seconds() {
  return [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

// Mixes the id and seed into 64 bits and writes them as 16 lowercase hex digits, most significant
// first.
std::string hashed_exercise_id(std::uint64_t exercise_id, std::uint64_t seed) {
  // SplitMix64 of the pair.
  std::uint64_t z = seed * 0x9E3779B97F4A7C15ULL + exercise_id + 0x632BE59BD9B4E019ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 15; i >= 0; --i) out += digits[(z >> (4 * i)) & 0xF];
  // Forces a letter when all 16 characters are decimal digits, so a hashed id is never all digits
  // and stays distinct from numeric ids.
  if (out.find_first_not_of("0123456789") == std::string::npos) out[0] = 'a';
  return out;
}

// clock_start_ calls clock_, so clock_ must be declared, and therefore initialized, before it.
ServiceState::ServiceState(const Scenario& scenario, std::uint64_t seed, Clock clock)
    : clock_(std::move(clock)),
      seed_(seed),
      code_lifetime_(scenario.code_lifetime_seconds),
      clock_start_(clock_()),
      wall_start_(scenario.now_unix.value_or(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count())),
      rng_(seed) {
  for (const auto& entry : scenario.users) {
    User u;
    u.id = entry.user_id;
    u.registered = entry.registered;
    u.member_id = entry.member_id;
    u.consents = entry.consents;
    // Without an age of their own, the exercises came in ten minutes apart, the last one
    // ten minutes before the start.
    const auto n = static_cast<std::int64_t>(entry.exercises.size());
    // Example: three exercises get uploads at start−1800, start−1200 and start−600.
    for (std::int64_t k = 0; k < n; ++k)
      u.exercises.push_back(make_exercise(entry.exercises[static_cast<std::size_t>(k)],
                                          wall_start_ - (n - k) * 600));
    // Scenario tokens are valid from the start; an empty token string gives the user none.
    if (!entry.token.empty()) tokens_[entry.token] = entry.user_id;
    users_.push_back(std::move(u));
  }
}

// Ids come from one counter shared by all users, so each exercise id is unique across the state.
// An age is counted back from wall_start_.
Exercise ServiceState::make_exercise(const ExerciseSpec& wanted, std::int64_t default_upload) {
  Exercise e;
  e.id = next_exercise_id_++;
  e.fit_size = wanted.fit_size;
  e.has_fit = wanted.has_fit;
  e.summary = wanted.summary;
  e.hashed_id = hashed_exercise_id(e.id, seed_);
  e.upload_unix = wanted.uploaded_days_ago
                      ? wall_start_ - static_cast<std::int64_t>(*wanted.uploaded_days_ago * 86400)
                      : default_upload;
  return e;
}

std::int64_t ServiceState::wall_now() const { return wall_start_ + (clock_() - clock_start_); }

// An exercise is recent when its age is strictly below the window, which includes uploads dated
// after now. The pointers refer into the user's vector and stay valid only until exercises are
// added to it.
std::vector<const Exercise*> ServiceState::recent_exercises(std::uint64_t user_id) const {
  std::vector<const Exercise*> out;
  const User* u = user(user_id);
  if (!u) return out;
  const std::int64_t now = wall_now();
  for (const auto& e : u->exercises)
    if (now - e.upload_unix < recent_window_seconds) out.push_back(&e);
  return out;
}

const Exercise* ServiceState::recent_exercise(std::uint64_t user_id,
                                              const std::string& hashed_id) const {
  for (const Exercise* e : recent_exercises(user_id))
    if (e->hashed_id == hashed_id) return e;
  return nullptr;
}

std::vector<Exercise> ServiceState::add_exercises(std::uint64_t user_id,
                                                  const std::vector<ExerciseSpec>& wanted) {
  std::vector<Exercise> added;
  User* u = user_mut(user_id);
  if (!u) return added;
  const std::int64_t now = wall_now();
  for (const ExerciseSpec& s : wanted) {
    // An age counts back from now, not from the start.
    Exercise e = make_exercise(ExerciseSpec{s.fit_size, s.has_fit, std::nullopt, s.summary}, now);
    if (s.uploaded_days_ago) e.upload_unix = now - static_cast<std::int64_t>(*s.uploaded_days_ago * 86400);
    u->exercises.push_back(e);
    added.push_back(e);
  }
  return added;
}

// Takes up to 16 hex characters from each rng_ draw, low nibble first.
std::string ServiceState::random_hex(std::size_t chars) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  while (out.size() < chars) {
    auto v = rng_();
    for (int i = 0; i < 16 && out.size() < chars; ++i, v >>= 4) out += digits[v & 0xF];
  }
  return out;
}

std::string ServiceState::issue_code(std::uint64_t user_id) {
  std::string code;
  // Draws again while the code already exists; the issue time comes from clock_.
  do code = random_hex(32);
  while (codes_.count(code));
  codes_[code] = Code{user_id, clock_(), false};
  return code;
}

std::optional<IssuedToken> ServiceState::redeem_code(const std::string& code) {
  const auto it = codes_.find(code);
  if (it == codes_.end() || it->second.used) return std::nullopt;
  // The code is marked used before the expiry check, so an expired code is spent as well. Example:
  // with a lifetime of 60, a code issued at 100 fails at 160.
  it->second.used = true;
  if (clock_() - it->second.issued >= code_lifetime_) return std::nullopt;
  std::string token;
  do token = random_hex(64);
  while (tokens_.count(token));
  tokens_[token] = it->second.user_id;
  return IssuedToken{token, it->second.user_id};
}

std::optional<std::uint64_t> ServiceState::user_for_token(const std::string& token) const {
  const auto it = tokens_.find(token);
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

const User* ServiceState::user(std::uint64_t id) const {
  for (const auto& u : users_)
    if (u.id == id) return &u;
  return nullptr;
}

User* ServiceState::user_mut(std::uint64_t id) { return const_cast<User*>(user(id)); }

// The checks run in this order, so an already registered user without consents gets
// already_registered.
Registration ServiceState::register_user(std::uint64_t id, const std::string& member_id) {
  User* u = user_mut(id);
  if (!u) return Registration::unknown_user;
  if (u->registered) return Registration::already_registered;
  if (!u->consents) return Registration::consents_missing;
  u->registered = true;
  u->member_id = member_id;
  return Registration::registered;
}

// Clears the registration and the open transaction but keeps the exercises and their committed
// flags. Every token of the user is removed, including tokens from the scenario.
void ServiceState::delete_user(std::uint64_t id) {
  if (User* u = user_mut(id)) {
    u->registered = false;
    u->member_id.clear();
    u->open_transaction.reset();
  }
  std::erase_if(tokens_, [id](const auto& entry) { return entry.second == id; });
}

// Takes the first `max` uncommitted exercises in upload order; a `max` of 0 or less yields
// nullopt. A success replaces any earlier open transaction, and the id counter advances only on
// success.
std::optional<Transaction> ServiceState::create_transaction(std::uint64_t user_id, int max) {
  User* u = user_mut(user_id);
  if (!u) return std::nullopt;
  Transaction t{next_transaction_id_, {}};
  for (const auto& e : u->exercises) {
    if (static_cast<int>(t.exercise_ids.size()) >= max) break;
    if (!e.committed) t.exercise_ids.push_back(e.id);
  }
  if (t.exercise_ids.empty()) return std::nullopt;
  ++next_transaction_id_;
  u->open_transaction = t;
  return t;
}

const Transaction* ServiceState::transaction(std::uint64_t user_id,
                                             std::uint64_t transaction_id) const {
  const User* u = user(user_id);
  // Only the user's current open transaction matches; older ids give null.
  if (!u || !u->open_transaction || u->open_transaction->id != transaction_id) return nullptr;
  return &*u->open_transaction;
}

const Exercise* ServiceState::exercise_in(std::uint64_t user_id, std::uint64_t transaction_id,
                                          std::uint64_t exercise_id) const {
  const Transaction* t = transaction(user_id, transaction_id);
  if (!t) return nullptr;
  for (auto id : t->exercise_ids)
    if (id == exercise_id)
      for (const auto& e : user(user_id)->exercises)
        if (e.id == id) return &e;
  return nullptr;
}

// Marks every listed exercise committed so later transactions skip them, then closes the
// transaction and counts the commit that transactions_removed() compares.
bool ServiceState::commit(std::uint64_t user_id, std::uint64_t transaction_id) {
  const Transaction* t = transaction(user_id, transaction_id);
  if (!t) return false;
  User* u = user_mut(user_id);
  for (auto id : t->exercise_ids)
    for (auto& e : u->exercises)
      if (e.id == id) e.committed = true;
  u->open_transaction.reset();
  ++commits_;
  return true;
}

}  // namespace flow_sim
