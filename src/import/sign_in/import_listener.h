#pragma once
// The local listener of the sign-in as the run owns it: started for one sign-in, deactivated
// when the redirect was answered or the window goes.
namespace brenvik {

class ImportListener {
public:
    virtual ~ImportListener() = default;
    virtual void Deactivate() = 0;  // stops accepting and joins its threads; idempotent
};

}  // namespace brenvik
