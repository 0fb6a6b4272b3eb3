/*
 * Records each call the import code makes on its view: status texts keep the latest value and a
 * history, the prot text keeps only the latest, timer switches update a map and log each enable,
 * and closes and front requests are counted. ProcessMessages does nothing, so no message loop is
 * pumped.
 */
#pragma once
// A recording ImportView for unit tests. Posted actions run at once, or wait in `posted` when
// `queue_posts` is set, as they would wait for the window's thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "import/import_view.h"

namespace brenvik::test {

class FakeView : public ImportView {
public:
    void SetStatusText(const std::u16string& text) override {
        status = text;
        statuses.push_back(text);
    }
    void SetProtText(const std::u16string& text) override { prot = text; }
    void SetAbortCaption(const std::u16string& text) override { captions.push_back(text); }
    void SetTimerEnabled(ImportTimer timer, bool enabled) override {
        timers[timer] = enabled;
        if (enabled) enables.push_back(timer);
    }
    void CloseModal(int modal_result) override { closes.push_back(modal_result); }
    void ProcessMessages() override {}
    void BringToFront() override { ++fronts; }
    void Post(std::function<void()> action) override {
        if (queue_posts) posted.push_back(std::move(action));
        else action();
    }

    // A timer that was never switched reads as disabled.
    bool Enabled(ImportTimer t) const {
        const auto it = timers.find(t);
        return it != timers.end() && it->second;
    }
    // The queue is moved out first, so actions that post again while running land in a fresh queue
    // for the next call instead of invalidating this loop.
    void RunPosted() {
        auto actions = std::move(posted);
        posted.clear();
        for (auto& a : actions) a();
    }
    std::u16string status, prot;
    std::vector<std::u16string> statuses;
    std::vector<std::u16string> captions;
    std::map<ImportTimer, bool> timers;
    std::vector<ImportTimer> enables;
    std::vector<int> closes;
    int fronts = 0;
    bool queue_posts = false;
    std::vector<std::function<void()>> posted;
};

}  // namespace brenvik::test
