#pragma once
// The system's one general error type: a message text. Timer ticks and button handlers
// catch it at the message-dispatch level and show the text in a message box.
#include <stdexcept>
#include <string>

namespace brenvik {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    // UTF-16 message text, converted to UTF-8 for storage.
    explicit Error(const std::u16string& message);
    // The message as UTF-16, for display.
    std::u16string text() const;
};

// The user stopped the work (Abort, the close box): the request in flight was given up and no
// further one is made. Not a failure to report: whoever stops on it says nothing more.
class Cancelled : public Error {
public:
    Cancelled() : Error(std::string("Cancelled by the user")) {}
};

}  // namespace brenvik
