#pragma once
// Modal results of the plug-in's windows, with the framework's values (portable: the
// sequences that decide them are tested natively).

namespace brenvik {

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

}  // namespace brenvik
