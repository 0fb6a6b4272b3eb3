#pragma once
// The system's one general error type: a message text. Timer ticks and button handlers
// catch it at the message-dispatch level and show the text in a message box.
#include <optional>
#include <stdexcept>
#include <string>

#include "common/status.h"

namespace brenvik {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    // UTF-16 message text, converted to UTF-8 for storage.
    explicit Error(const std::u16string& message);
    // A message of the plug-in's own: shown in the host's language; its English text is what().
    explicit Error(Status status);
    // The message as UTF-16, for display.
    std::u16string text() const;
    // The message in the language when it is one of the plug-in's own, the text as it came
    // otherwise (a system's message).
    std::u16string text(Language language) const;
    const std::optional<Status>& status() const { return status_; }

private:
    std::optional<Status> status_;
};

// The user stopped the work (Abort, the close box): the request in flight was given up and no
// further one is made. Not a failure to report: whoever stops on it says nothing more.
class Cancelled : public Error {
public:
    Cancelled() : Error(std::string("Cancelled by the user")) {}
};

}  // namespace brenvik
