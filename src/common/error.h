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

}  // namespace brenvik
