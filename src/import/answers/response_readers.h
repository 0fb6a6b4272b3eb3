#pragma once
// The readers of the service's JSON answers. They parse leniently (members read before a
// syntax error still count) and never raise: a body that is not JSON, or lacks the key, gives
// an empty result.
#include <cstdint>
#include <string>
#include <vector>

namespace brenvik {

// The string value of "member-id" in the top-level object.
std::string ReadMemberID(const std::string& Body);
// The string value of "transaction-id".
std::string ReadTransactionID(const std::string& Body);
// Appends the string value of every element of the "exercises" array to List (not cleared
// first); a failure ends the appending. Returns whether List holds at least one entry.
bool ReadExerciseList(const std::string& Body, std::vector<std::u16string>* List);

// The exercise list of a transaction only when the body is one whole JSON object whose
// "exercises" array holds nothing but addresses: a cut or damaged list must not pass for a
// shorter one. On false List is left as it was.
bool ReadCompleteExerciseList(const std::string& Body, std::vector<std::u16string>& List);

// The fields the token answer fills; each keeps its old value when reading fails before it.
struct TokenResponseFields {
    std::string& FAToken;
    std::string& fUserID;
    int32_t& fExpire;
};
// 1 when an access token was read (FAToken not empty afterwards), -1 otherwise.
int ReadTokenResponse(const std::string& Body, TokenResponseFields Fields);

}  // namespace brenvik
