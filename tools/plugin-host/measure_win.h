#pragma once
// import --measure: times one call of the plug-in from inside the host. Wall time, the
// process's private bytes before, at their peak during and after the call, the longest wait
// between two window messages the thread retrieved, and a breakdown of where the call's time
// went: the plug-in's imports of the network, file and message functions are routed through
// timing stubs for the call (exclusive time per kind, per thread).
#include <windows.h>

#include <memory>

#include "transcript.h"

namespace host {

class CallMeasure {
public:
    // Starts measuring on the calling thread; `plugin` is the loaded DLL whose imports are timed.
    explicit CallMeasure(HMODULE plugin);
    // Restores the imports and stops the sampler (also when Report was not called).
    ~CallMeasure();
    CallMeasure(const CallMeasure&) = delete;
    CallMeasure& operator=(const CallMeasure&) = delete;

    // Ends the measurement (at the call's return) and writes "measure:" lines.
    void Report(Transcript& t);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace host
