#pragma once
// Loads what the first secure request needs before it is made: the system's root certificate
// store and the TLS provider. Done on a thread of its own while the window opens, so the first
// request to the service does not wait for them (under Wine that is a quarter of a second).
// Nothing goes over the network.
#include <thread>

namespace brenvik {

class SecureChannelWarmUp {
public:
    SecureChannelWarmUp();
    ~SecureChannelWarmUp();  // waits for the thread: it never takes long
    SecureChannelWarmUp(const SecureChannelWarmUp&) = delete;
    SecureChannelWarmUp& operator=(const SecureChannelWarmUp&) = delete;

private:
    std::thread thread_;
};

}  // namespace brenvik
