#pragma once
// The import window's side for tests: records what the sequence and the transfer show, as values
// and rendered in `language` (English unless a test sets it). Posted actions run at once, or wait
// in `posted` when `queue_posts` is set, as they would wait for the window's thread.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "import/steps/import_view.h"

namespace brenvik::test {

class FakeImportView : public ImportView {
public:
    void SetStatus(const brenvik::Status& value) override {
        status = RenderStatus(value, language);
        statuses.push_back(status);
        status_values.push_back(value);
    }
    void SetProt(const brenvik::Status& value) override {
        prot = RenderStatus(value, language);
        labels.push_back(prot);
        label_values.push_back(value);
    }
    void SetAbortCaption(const std::u16string& text) override { captions.push_back(text); }
    void SetProgress(int done, int total) override { progress.push_back({done, total}); }
    void SetTimerEnabled(ImportTimer timer, bool enabled) override {
        timers[timer] = enabled;
        if (enabled) enables.push_back(timer);
    }
    void CloseModal(int modal_result) override { closes.push_back(modal_result); }
    void BringToFront() override { ++fronts; }
    void Post(std::function<void()> action) override {
        if (queue_posts)
            posted.push_back(std::move(action));
        else
            action();
    }
    void RunPosted() {
        auto actions = std::move(posted);
        posted.clear();
        for (auto& a : actions) a();
    }

    bool Enabled(ImportTimer t) const {
        const auto it = timers.find(t);
        return it != timers.end() && it->second;
    }
    std::string Status() const { return u16_to_utf8(status); }

    std::u16string status, prot;  // the latest texts
    std::vector<std::u16string> statuses, labels, captions;
    std::vector<brenvik::Status> status_values, label_values;
    Language language = Language::english;
    std::map<ImportTimer, bool> timers;
    std::vector<ImportTimer> enables;
    std::vector<int> closes;
    std::vector<std::pair<int, int>> progress;  // (done, total) as the bar was set
    int fronts = 0;
    bool queue_posts = false;
    std::vector<std::function<void()>> posted;
};

}  // namespace brenvik::test
