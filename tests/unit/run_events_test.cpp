// The run driven by the events that can arrive while one of its steps waits: the sign-in's
// authorization window (a modal loop) and a request of the transfer (a blocking call). Each
// arrives in each order against the others; they are taken in that order once the step has
// returned, and only Abort acts at once. The close box reaches the run as Abort does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/modal_result.h"
#include "import/run/import_run.h"
#include "run_rig.h"

namespace brenvik::test {
namespace {

enum class Ev { code, error, neither, listener_tick, abort, process_tick };

const char* Name(Ev e) {
    switch (e) {
    case Ev::code: return "code";
    case Ev::error: return "error";
    case Ev::neither: return "neither";
    case Ev::listener_tick: return "listener tick";
    case Ev::abort: return "abort";
    case Ev::process_tick: return "process tick";
    }
    return "?";
}

std::string Trace(const std::vector<Ev>& events) {
    std::string t;
    for (Ev e : events) t += std::string(t.empty() ? "" : ", ") + Name(e);
    return t.empty() ? "nothing" : t;
}

// The user's browser and the window's timers, as they reach the run.
void Deliver(RunRig& rig, ImportRun& run, Ev e, std::vector<unsigned>& replies) {
    switch (e) {
    case Ev::code: replies.push_back(rig.Get("/?code=good&state=" + rig.StateOfAddress()).status); break;
    case Ev::error: replies.push_back(rig.Get("/?error=access_denied&state=" + rig.StateOfAddress()).status); break;
    case Ev::neither: replies.push_back(rig.Get("/?state=" + rig.StateOfAddress()).status); break;
    case Ev::listener_tick: run.FTimerTimer(); break;
    case Ev::abort: run.btnAbortClick(); break;
    case Ev::process_tick: run.tmProcTimer(); break;
    }
    rig.view.RunPosted();  // what the listener posted reaches the window's thread
}

const std::u16string kRequestToken = u"Request Token";

TEST(RunEvents, WhileTheAuthorizationWindowWaits) {
    const struct Case {
        std::vector<Ev> events;  // in the order they arrive while the window is open
        RunPhase phase;
        TStepCode step;
        std::u16string status;
        std::vector<unsigned> replies;  // the listener's answers to the browser
        bool listener_timer, process_timer;
        int window_closes;  // requests to close the authorization window
        int listener_stops;
        std::vector<int> modal_results;  // of the import window
    } cases[] = {
        // The user closed the window: the redirect may still come.
        {{}, RunPhase::signing_in, scStarted, kRequestToken, {}, false, false, 0, 0, {}},
        {{Ev::code}, RunPhase::code_received, scCodeReceived, kRequestToken, {302}, true, false, 1, 0, {}},
        {{Ev::code, Ev::listener_tick},
         RunPhase::exchange_pending,
         scCodeReceived,
         kRequestToken,
         {302},
         false,
         true,
         2,
         1,
         {}},
        {{Ev::listener_tick, Ev::code},
         RunPhase::exchange_pending,
         scCodeReceived,
         kRequestToken,
         {302},
         true,
         true,
         2,
         1,
         {}},
        {{Ev::process_tick, Ev::code},
         RunPhase::code_received,
         scCodeReceived,
         kRequestToken,
         {302},
         true,
         false,
         1,
         0,
         {}},
        {{Ev::code, Ev::process_tick},
         RunPhase::code_received,
         scCodeReceived,
         kRequestToken,
         {302},
         true,
         false,
         1,
         0,
         {}},
        {{Ev::error},
         RunPhase::waiting,
         scRedirectError,
         u"Authorization: failed (access_denied)!",
         {302},
         true,
         false,
         1,
         0,
         {}},
        {{Ev::neither}, RunPhase::waiting, scStarted, kRequestToken, {302}, true, false, 1, 0, {}},
        {{Ev::abort}, RunPhase::closing, scAborted, kRequestToken, {}, false, false, 1, 0, {mrAbort}},
        // Abort wins over a redirect still queued, and the listener refuses one after it.
        {{Ev::code, Ev::abort}, RunPhase::closing, scAborted, kRequestToken, {302}, true, false, 2, 0, {mrAbort}},
        {{Ev::abort, Ev::code}, RunPhase::closing, scAborted, kRequestToken, {404}, false, false, 1, 0, {mrAbort}},
        {{Ev::error, Ev::abort}, RunPhase::closing, scAborted, kRequestToken, {302}, true, false, 2, 0, {mrAbort}},
        {{Ev::code, Ev::listener_tick, Ev::abort},
         RunPhase::closing,
         scAborted,
         kRequestToken,
         {302},
         false,
         false,
         3,
         1,
         {mrAbort}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.events));
        RunRig rig;
        ImportRun& run = rig.Create();
        std::vector<unsigned> replies;
        rig.client->while_shown = [&] {
            for (Ev e : c.events) {
                Deliver(rig, run, e, replies);
                // Nothing is taken while the window waits.
                EXPECT_EQ(run.Phase(), RunPhase::signing_in);
                EXPECT_TRUE(rig.view.closes.empty());
            }
        };
        run.FormShow();
        run.tmStartTimer();
        EXPECT_EQ(run.Phase(), c.phase);
        EXPECT_EQ(run.StepCode(), c.step);
        EXPECT_EQ(rig.view.status, c.status);
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(rig.view.Enabled(ImportTimer::FTimer), c.listener_timer);
        EXPECT_EQ(rig.view.Enabled(ImportTimer::tmProc), c.process_timer);
        EXPECT_EQ(rig.client->closes, c.window_closes);
        EXPECT_EQ(rig.deactivations, c.listener_stops);
        EXPECT_EQ(rig.view.closes, c.modal_results);
        EXPECT_EQ(rig.client->shown.size(), 1u);        // one sign-in, never a second inside it
        EXPECT_TRUE(rig.client->token_bodies.empty());  // the exchange waits for its own tick
    }
}

// A registered user with nothing new, signed in from an earlier run.
FakeAnswer NothingNew(const FakeRequest& r) {
    if (r.method == "GET") return {200, R"({"polar-user-id":7,"member-id":"{MEMBER}"})"};
    return {204, ""};
}

TEST(RunEvents, WhileARequestWaits) {
    const struct Case {
        std::vector<Ev> events;  // in the order they arrive while the first request waits
        RunPhase phase;
        TStepCode step;
        std::u16string status;
        size_t requests;
        int cancels;
        int window_closes;
        std::vector<int> modal_results;
    } cases[] = {
        {{}, RunPhase::countdown, scTransferIncomplete, u"No new training session data available!", 2, 0, 0, {}},
        // Ended at once: the request gives up, no further one is made.
        {{Ev::abort}, RunPhase::closing, scAborted, u"Check for user data", 1, 1, 1, {mrAbort}},
        // A tick older than the countdown does not count in it.
        {{Ev::process_tick},
         RunPhase::countdown,
         scTransferIncomplete,
         u"No new training session data available!",
         2,
         0,
         0,
         {}},
        {{Ev::listener_tick},
         RunPhase::countdown,
         scTransferIncomplete,
         u"No new training session data available!",
         2,
         0,
         1,
         {}},
        {{Ev::process_tick, Ev::abort}, RunPhase::closing, scAborted, u"Check for user data", 1, 1, 1, {mrAbort}},
        {{Ev::abort, Ev::listener_tick}, RunPhase::closing, scAborted, u"Check for user data", 1, 1, 2, {mrAbort}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.events));
        RunRig rig;
        rig.StoreAuthorization(u"stored", "7", 30 * 86400);
        ImportRun* run = nullptr;
        std::vector<unsigned> replies;
        bool delivered = false;
        rig.service = [&](const FakeRequest& r) {
            if (!delivered) {
                delivered = true;
                for (Ev e : c.events) {
                    Deliver(rig, *run, e, replies);
                    EXPECT_EQ(run->Phase(), RunPhase::transferring);
                    EXPECT_TRUE(rig.view.closes.empty());
                }
            }
            return NothingNew(r);
        };
        run = &rig.Create();
        run->FormShow();
        run->tmStartTimer();
        EXPECT_EQ(run->Phase(), c.phase);
        EXPECT_EQ(run->StepCode(), c.step);
        EXPECT_EQ(rig.view.status, c.status);
        EXPECT_EQ(rig.transport->requests.size(), c.requests);
        EXPECT_EQ(rig.transport->cancels, c.cancels);
        EXPECT_EQ(rig.client->closes, c.window_closes);
        EXPECT_EQ(rig.view.closes, c.modal_results);
        EXPECT_TRUE(rig.view.captions.empty());  // the countdown has not begun counting
        EXPECT_TRUE(rig.client->shown.empty());
    }
}

// After a refused token the new sign-in begins once the transfer has returned, in the run's own
// turn: an Abort that arrived during the refused request ends the run before it.
TEST(RunEvents, ARenewedSignInFollowsTheTransferAndYieldsToAnAbort) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort);
        RunRig rig;
        rig.StoreAuthorization(u"refused", "7", 30 * 86400);
        ImportRun* run = nullptr;
        int shown_during_transfer = -1;
        rig.service = [&](const FakeRequest&) {
            shown_during_transfer = static_cast<int>(rig.client->shown.size());
            if (abort) run->btnAbortClick();
            return FakeAnswer{401, R"({"error":"token"})"};
        };
        run = &rig.Create();
        run->FormShow();
        run->tmStartTimer();
        EXPECT_EQ(shown_during_transfer, 0);
        EXPECT_EQ(rig.client->shown.size(), abort ? 0u : 1u);
        EXPECT_EQ(run->Phase(), abort ? RunPhase::closing : RunPhase::signing_in);
        EXPECT_EQ(run->StepCode(), abort ? scAborted : scStarted);
    }
}

}  // namespace
}  // namespace brenvik::test
