#pragma once
// A whole import run natively: the import sequence and the transfer over the fake transport,
// against a fake service that keeps its state between runs, and the hand-over as the driver
// does it (pending files set aside, the sync folder packed when the count or pending files say
// so, and the queue retired by one rename), with the bookkeeping in its file. Both go through
// a file seam the test may fault. Two runs against one service show what a fault costs.
#include <unistd.h>
#include <algorithm>
#include <ctime>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/service/flow_client_service.h"
#include "common/text_helpers.h"
#include "common/error.h"
#include "common/text.h"
#include "fake_import_view.h"
#include "fake_transport.h"
#include "fit/fit_check.h"
#include "fit/fit_file_key.h"
#include "fit/fit_identity.h"
#include "import/bookkeeping/bookkeeping.h"
#include "import/bookkeeping/bookkeeping_file.h"
#include "file_seams.h"
#include "import/run/import_run.h"
#include "import/steps/settings.h"
#include "import/transfer/transfer.h"
#include "memory_ini.h"
#include "package/delivery_rules.h"
#include "package/hand_over_queue.h"

namespace brenvik::test {

namespace fs = std::filesystem;

enum class Step { none, check, reg, create, list, fit, commit, recent, summary };

// How one answer goes wrong, once.
struct Fault {
    // halved: a whole answer of half the body, as a cut without a length to check arrives.
    // abort: the user clicks Abort while the request waits for its answer.
    enum Kind { none, status, dropped, cut, stalled, empty, foreign, halved, abort };
    Step step = Step::none;
    Kind kind = none;
    int32_t code = 0;  // for status
    int nth = 1;       // which matching request (the second FIT, say)
};

inline const std::string kApi = "https://api";
inline const std::string kUserUrl = kApi + "/v3/users/42";
inline const std::string kTxUrl = kUserUrl + "/exercise-transactions";

// The service: one user (id 42), sessions 1001, 1002, ...; a transaction takes every session
// not yet committed; committing removes them from what is offered.
class FakeFlowService {
public:
    FakeFlowService(int sessions, bool registered) : registered(registered) {
        for (int i = 0; i < sessions; ++i) ids.push_back(1001 + i);
    }

    FakeAnswer operator()(const FakeRequest& r) {
        const Step step = StepOf(r);
        const bool due = fault.step == step && !fired && ++matches == fault.nth;
        if (due) fired = true;
        if (due && fault.kind == Fault::status && fault.code == 204 && step == Step::commit) {
            Serve(step, r);  // the service's other answer to a commit that took place
            return {204, ""};
        }
        if (due && fault.kind == Fault::status) {
            FakeAnswer a{fault.code, fault.code == 204 ? "" : R"({"error":"simulated"})", {}};
            if (fault.code == 429) a.headers = {{u"RateLimit-Reset", u"60"}, {u"RateLimit-Limit", u"100"}};
            return a;
        }
        if (due && fault.kind == Fault::empty) return {200, ""};
        if (due && fault.kind == Fault::abort && on_abort) on_abort();
        FakeAnswer a = Serve(step, r);
        if (due && fault.kind == Fault::dropped) a.delivery = FakeAnswer::dropped;
        if (due && fault.kind == Fault::cut) a.delivery = FakeAnswer::cut;
        if (due && fault.kind == Fault::stalled) a.delivery = FakeAnswer::stalled;
        if (due && fault.kind == Fault::halved) a.body.resize(a.body.size() / 2);
        if (hook) hook(step, r.url, a);
        if (due && fault.kind == Fault::foreign) {
            for (size_t p; (p = a.body.find(kApi + "/")) != std::string::npos;)
                a.body.replace(p, kApi.size(), "https://elsewhere.example");
        }
        return a;
    }

    // What the exercise list holds: the sessions uploaded in the last 30 days.
    std::vector<int> Recent() const {
        std::vector<int> recent;
        for (int id : ids) {
            const auto it = uploaded_days_ago.find(id);
            if (it == uploaded_days_ago.end() || it->second < 30) recent.push_back(id);
        }
        return recent;
    }

    std::vector<int> Offered() const {
        std::vector<int> left;
        for (int id : ids)
            if (!committed.count(id)) left.push_back(id);
        return left;
    }

    std::vector<int> ids;
    std::set<int> committed;
    bool registered;
    std::string member = "{M1}";
    std::string token = "TOK";
    bool open_empty = false;               // opens a transaction even with nothing to offer
    bool transactions_gone = false;        // the creation answers 404: the exercise list is left
    std::map<int, int> uploaded_days_ago;  // per session; absent: uploaded in the last hour
    std::set<int> without_file;            // sessions whose FIT download answers 204
    // Members of a session's summary beyond its id ("start_time":..., "duration":...), in the
    // exercise list and at the transaction's exercise address (which answers 404 without them).
    std::map<int, std::string> summaries;

    // Sessions that arrive at the service later.
    void Add(int count) {
        const int next = ids.empty() ? 1001 : ids.back() + 1;
        for (int i = 0; i < count; ++i) ids.push_back(next + i);
    }
    Fault fault;
    std::function<void()> on_abort;  // the Abort click of the run in progress
    // Changes an answer in every run (a session that keeps failing, an odd id), by step and address.
    std::function<void(Step step, const std::string& url, FakeAnswer& answer)> hook;

private:
    static Step StepOf(const FakeRequest& r) {
        if (r.method == "GET" && r.url == kUserUrl) return Step::check;
        if (r.method == "POST" && r.url == kApi + "/v3/users") return Step::reg;
        if (r.method == "POST" && r.url == kTxUrl) return Step::create;
        if (r.method == "GET" && r.url == kApi + "/v3/exercises") return Step::recent;
        if (r.method == "GET" && r.url.rfind(kApi + "/v3/exercises/", 0) == 0) return Step::fit;
        if (r.method == "PUT") return Step::commit;
        if (r.url.size() > 4 && r.url.compare(r.url.size() - 4, 4, "/fit") == 0) return Step::fit;
        if (r.method == "GET" && r.url.rfind(kTxUrl + "/", 0) == 0 && r.url.find("/exercises/") != std::string::npos)
            return Step::summary;
        if (r.method == "GET" && r.url.rfind(kTxUrl + "/", 0) == 0) return Step::list;
        return Step::none;
    }

    std::string Address(int id) const {
        return kTxUrl + "/" + std::to_string(tx_) + "/exercises/" + std::to_string(id);
    }

    FakeAnswer Serve(Step step, const FakeRequest& r) {
        if (r.headers.rfind("Authorization: Bearer " + token + "\r\n", 0) != 0) return {401, R"({"error":"token"})"};
        switch (step) {
        case Step::check:
            if (!registered) return {204, ""};
            return {200, R"({"polar-user-id":42,"member-id":")" + member + "\"}"};
        case Step::reg: {
            if (registered) return {409, R"({"error":"already registered"})"};
            registered = true;
            member = r.body.substr(15, 38);
            return {200, R"({"polar-user-id":42,"member-id":")" + member + "\"}"};
        }
        case Step::create: {
            if (transactions_gone) return {404, R"({"error":"not found"})"};
            if (!registered) return {403, R"({"error":"not registered"})"};
            const std::vector<int> offered = Offered();
            if (offered.empty() && !open_empty) return {204, ""};
            in_tx_ = offered;
            ++tx_;
            return {201, R"({"transaction-id":)" + std::to_string(tx_) + R"(,"resource-uri":"x"})"};
        }
        case Step::list: {
            if (r.url != kTxUrl + "/" + std::to_string(tx_)) return {404, R"({"error":"no transaction"})"};
            std::string list = R"({"exercises":[)";
            for (size_t i = 0; i < in_tx_.size(); ++i) list += (i ? ",\"" : "\"") + Address(in_tx_[i]) + "\"";
            return {200, list + "]}"};
        }
        case Step::fit:
            for (int id : in_tx_)
                if (r.url == Address(id) + "/fit")
                    return without_file.count(id) ? FakeAnswer{204, ""} : FakeAnswer{200, FitOf(id, !without_serial.count(id))};
            for (int id : Recent())
                if (r.url == kApi + "/v3/exercises/" + std::to_string(id) + "/fit")
                    return without_file.count(id) ? FakeAnswer{204, ""} : FakeAnswer{200, FitOf(id, !without_serial.count(id))};
            return {404, R"({"error":"no exercise"})"};
        case Step::summary:
            for (int id : in_tx_)
                if (r.url == Address(id) && summaries.count(id))
                    return {200, R"({"id":)" + std::to_string(id) + "," + summaries.at(id) + "}"};
            return {404, R"({"error":"no exercise"})"};
        case Step::recent: {
            // Every session of the last 30 days, committed or not; reading removes nothing.
            std::string list = "[";
            for (int id : Recent()) {
                const auto it = uploaded_days_ago.find(id);
                const int days = it == uploaded_days_ago.end() ? 0 : it->second;
                // Newer sessions later; kNow is about 2023-03-15 12:00 UTC.
                const std::time_t upload = 1678881600 - days * 86400 - 3600 + (id % 50) * 60;
                std::tm tm{};
                gmtime_r(&upload, &tm);
                char stamp[32];
                std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
                list += (list.size() > 1 ? "," : "") + std::string(R"({"id":")") + std::to_string(id) +
                        R"(","upload_time":")" + stamp + R"(","device":"D")" +
                        (summaries.count(id) ? "," + summaries.at(id) : std::string()) + "}";
            }
            return {200, list + "]"};
        }
        case Step::commit:
            if (r.url != kTxUrl + "/" + std::to_string(tx_)) return {404, R"({"error":"no transaction"})"};
            committed.insert(in_tx_.begin(), in_tx_.end());
            in_tx_.clear();
            return {200, ""};
        case Step::none: break;
        }
        return {404, R"({"error":"not found"})"};
    }

public:
    // A whole FIT file whose file_id carries the session's id as its serial number, and
    // 1000000000 + id as its time created; without a serial number, that time alone.
    static std::string FitOf(int id, bool with_serial = true) {
        // Definition of file_id: serial_number (uint32z) and time_created (uint32); then its data.
        std::string data = {0x40, 0, 0, 0, 0, 2, 3, 4, static_cast<char>(0x8C), 4, 4, static_cast<char>(0x86)};
        if (!with_serial) data = {0x40, 0, 0, 0, 0, 1, 4, 4, static_cast<char>(0x86)};
        data += '\0';
        const uint32_t created = 1000000000u + static_cast<uint32_t>(id);
        if (with_serial)
            for (int shift = 0; shift < 32; shift += 8) data += static_cast<char>((id >> shift) & 0xFF);
        for (int shift = 0; shift < 32; shift += 8) data += static_cast<char>((created >> shift) & 0xFF);
        std::string file = {12, 0x10, 0x14, 0x08};
        for (int shift = 0; shift < 32; shift += 8) file += static_cast<char>((data.size() >> shift) & 0xFF);
        file += ".FIT" + data;
        const uint16_t crc = FitCrc16(0, file.data(), file.size());
        file += static_cast<char>(crc & 0xFF);
        file += static_cast<char>(crc >> 8);
        return file;
    }
    std::set<int> without_serial;  // sessions whose FIT file has no serial number

private:
    int tx_ = 0;
    std::vector<int> in_tx_;
    int matches = 0;
    bool fired = false;
};

struct RunResult {
    std::string status;       // the last status text
    std::vector<int> handed;  // the sessions in this run's package
    int sign_ins = 0;
    bool raised = false;     // the tick ended with an error (a message box)
    int32_t counter = 0;     // fCounter
    int32_t returned = 0;    // what the import call returned
    std::u16string failure;  // the delivery's message
    std::u16string error;    // the message box a tick or the close raised
    TStepCode code = scStarted;
    bool countdown = false;
    std::vector<std::u16string> protocol;
    std::vector<std::string> files;  // the sync folder when the run ended, before the package
};

class NullListener : public ImportListener {
public:
    void Deactivate() override {}
};

// Runs of the import window against one service, one ini file and one sync folder.
class ImportRig {
    // The authorization window: the user signs in at once, and the service's redirect reaches
    // the listener with a code that the token endpoint accepts.
    class SigningClient : public TFlowClient {
    public:
        SigningClient(ImportRig& rig, RunResult& result) : rig_(rig), result_(result) {}
        void ShowOAuthForm(const std::u16string& URL, const TBeforeNavigateEvent&,
                           const TNavigateCompleteEvent&) override {
            ++result_.sign_ins;
            const std::string address = u16_to_utf8(URL);
            rig_.listener_({"GET", "/?code=good&state=" + address.substr(address.find("&state=") + 7)});
        }
        int32_t HttpsPost(const std::u16string& ServerName, const std::u16string& Resource, THeaderList Headers,
                          const std::string& PostData, std::string& Response) override {
            if (ServerName == u"token") {
                Response = R"({"access_token":")" + rig_.service.token + R"(","expires_in":31535999,"x_user_id":)" +
                           rig_.token_user_id + "}";
                return 200;
            }
            return TFlowClient::HttpsPost(ServerName, Resource, std::move(Headers), PostData, Response);
        }

    private:
        ImportRig& rig_;
        RunResult& result_;
    };

public:
    ImportRig(const std::string& name, int sessions, bool registered, uint8_t limit = 50, bool log = false)
        : service(sessions, registered) {
        // A folder of this process: two tests that run at once may pick the same name.
        sync_ = Root() / ("brenvik-rig-" + name);
        target_ = Root() / ("brenvik-rig-" + name + "-host");
        Clean();
        fs::create_directories(sync_);
        fs::create_directories(target_);
        SaveAuthorization(ini, *UserTokenVault(), kSection, u"TOK", "42", registered ? "{M1}" : "");
        SaveTokenDate(ini, kSection, kNow, 30 * 86400, UserDecimalSeparator());
        ini.WriteString(u"Settings", u"MaxFiles", int_to_u16(limit));
        ini.WriteString(u"Settings", u"DoLog", log ? u"1" : u"0");
    }
    ~ImportRig() {
        Clean();
        std::error_code ec;
        fs::remove(Root(), ec);  // when no other rig of this process is left in it
    }
    static fs::path Root() { return fs::temp_directory_path() / ("brenvik-rigs-" + std::to_string(getpid())); }

    // One import call. A HostDied thrown by the seam leaves it at once, as a dead host would:
    // nothing after that write happens, and no package is taken.
    RunResult Run() {
        RunResult result;
        view = FakeImportView{};
        view.language = language;
        const std::u16string sync = Path(sync_);
        const QueueLog log = [this](const std::u16string& line) { queue_log.push_back(line); };
        ClearRetired(*files, sync);
        fs::create_directories(sync_);
        SortQueue(*files, sync, WholeFit, log);
        std::vector<std::u16string> listed;
        for (const auto& e : fs::directory_iterator(sync_)) listed.push_back(utf8_to_u16(e.path().filename().string()));
        const PendingFiles pending = SetAsidePending(listed, [&](const std::u16string& from, const std::u16string& to) {
            std::error_code ec;
            fs::rename(sync_ / u16_to_utf8(from), sync_ / u16_to_utf8(to), ec);
            return !ec;
        });
        auto client = std::make_unique<SigningClient>(*this, result);
        transport = std::make_shared<FakeTransport>([this](const FakeRequest& r) { return service(r); });
        client->SetTransport(transport);
        if (sink_opener) client->SetSinkOpener(sink_opener);
        ImportRunConfig config;
        config.sign_in = {u"auth", u"token", u"https://confirm/", 8889, {}, {}};
        config.sign_in_hooks.StartListener = [this](uint16_t, ListenerHandler handler) {
            listener_ = std::move(handler);
            return std::make_unique<NullListener>();
        };
        config.transfer = {u"api", sync, {}};
        // A store a test watches stands in for the file (not owned: the test keeps it).
        config.store = store ? std::shared_ptr<BookkeepingStore>(std::shared_ptr<void>(), store)
                             : std::make_shared<FileBookkeepingStore>(*files, StatePath());
        for (const auto& name : pending.names) {
            const std::string key = FitFileKey(AddBackslash(sync) + name);
            if (!key.empty()) config.known_fit_keys.push_back(key);
        }
        ImportRun run(view, ini, kSection, std::move(config),
                      std::make_unique<FlowClientService>(std::move(client), u"api", u"token"), [this] { return now; });
        service.on_abort = [&run] { run.btnAbortClick(); };
        struct Unhook {
            FakeFlowService& s;
            ~Unhook() { s.on_abort = {}; }
        } unhook{service};
        // The window's events: shown, the start tick, and the timers the run enables, in order.
        run.FormShow();
        try {
            run.tmStartTimer();
            while (run.Phase() != RunPhase::countdown && run.Phase() != RunPhase::waiting) {
                if (view.Enabled(ImportTimer::FTimer))
                    run.FTimerTimer();
                else if (view.Enabled(ImportTimer::tmProc))
                    run.tmProcTimer();
                else
                    break;
            }
        } catch (const Error& e) {
            result.raised = true;
            result.error = e.text(language);
        }
        try {
            run.FormClose();
        } catch (const Error& e) {
            result.raised = true;
            result.error = e.text(language);
        }
        result.status = view.Status();
        result.counter = run.SessionCount();
        result.code = run.StepCode();
        result.countdown = run.Phase() == RunPhase::countdown && view.Enabled(ImportTimer::tmProc);
        result.protocol = run.Protocol().Lines();
        result.files = Files();
        if (run.QueueHeld()) return result;  // the driver hands nothing over; the queue waits
        const std::u16string target = Path(target_);
        // The packing spool the DLL's worker keeps beside the queue: one file while it runs.
        fs::create_directories(SpoolPath());
        std::ofstream(SpoolPath() / "1.deflate") << "deflated";
        const Delivery delivery = DeliverQueue(
            *files, sync, target, WholeFit,
            [this](const std::u16string& package, const std::u16string& folder,
                   const std::vector<std::u16string>& names) { return Pack(package, folder, names); },
            [this] { files->RemoveFolder(Path(SpoolPath())); }, log, language);
        result.returned = delivery.result;
        result.failure = delivery.failure;
        // The call returned: the host takes the package when the result counts sessions.
        const fs::path package = target_ / "Connect.zip";
        if (delivery.result > 0 && fs::exists(package)) {
            std::ifstream in(package);
            for (int id; in >> id;) result.handed.push_back(id);
            in.close();
            fs::remove(package);
        }
        std::sort(result.handed.begin(), result.handed.end());
        for (int id : result.handed) ++handed_[id];
        return result;
    }

    // The sessions handed over across all runs, each with how often.
    const std::map<int, int>& Handed() const { return handed_; }
    std::u16string StoredToken() { return LoadImportSettings(ini, *UserTokenVault(), kSection, kNow, UserDecimalSeparator()).token; }
    // HandedOver, and the ids the exercise-list bookkeeping holds.
    std::vector<std::string> Remembered() {
        const Bookkeeping state = Stored();
        std::vector<std::string> ids = state.handed_over;
        for (const auto& [id, entry] : state.ledger.seen) ids.push_back(id);
        return ids;
    }
    Bookkeeping Stored() { return FileBookkeepingStore(SystemFiles(), StatePath()).Load(); }
    std::u16string StatePath() const { return Path(sync_.parent_path() / (sync_.filename().string() + ".state")); }
    bool Sent(const std::string& method, const std::string& url) const {
        return std::any_of(transport->requests.begin(), transport->requests.end(),
                           [&](const FakeRequest& r) { return r.method == method && r.url == url; });
    }
    std::u16string SyncDir() const { return utf8_to_u16(sync_.string()); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (!fs::exists(sync_)) return names;
        for (const auto& e : fs::directory_iterator(sync_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr TDateTime kNow = 45000.5;
    TDateTime now = kNow;                    // the clock of the next run
    TServiceClient::SinkOpener sink_opener;  // where downloads are written; the platform's files when empty
    BookkeepingStore* store = nullptr;       // the run's store, when a test watches it
    std::string token_user_id = "42";  // x_user_id of the token answer, as JSON
    Language language = Language::english;  // the host's: the window and its message boxes
    static constexpr char16_t kSection[] = u"user";

    FakeFlowService service;
    MemoryIni ini;
    FakeImportView view;
    std::shared_ptr<FakeTransport> transport;  // of the latest run
    FaultySeam seam;
    FileSeam* files = &seam;  // the bookkeeping's and the queue's writes
    std::vector<std::u16string> queue_log;

private:
    static std::u16string Path(const fs::path& p) { return utf8_to_u16(p.string()); }
    static bool WholeFit(const std::u16string& path) { return CheckFitFile(path).ok(); }
    // The package: the sessions' ids, one a line, written in one flushed write of the seam.
    std::vector<std::u16string> Pack(const std::u16string& package, const std::u16string& folder,
                                     const std::vector<std::u16string>& names) {
        std::string text;
        for (const auto& name : names) {
            const std::string data = files->Read(AddBackslash(folder) + name).value_or("");
            const auto identity = CheckFitBytes(data).ok() ? ReadFitIdentity(data) : std::nullopt;
            // The session's id: its serial number, else what its time created holds.
            int id = -1;
            if (identity && identity->serial_number)
                id = static_cast<int>(*identity->serial_number);
            else if (identity && identity->time_created)
                id = static_cast<int>(*identity->time_created - 1000000000u);
            text += std::to_string(id) + "\n";
        }
        files->WriteFlushed(package, text);
        return names;
    }
    void Clean() {
        std::error_code ec;
        fs::remove_all(sync_, ec);
        for (const char* k : {"", "2", "3"}) fs::remove_all(RetiredFolderPath().string() + k, ec);
        fs::remove_all(target_, ec);
        fs::remove_all(SpoolPath(), ec);
        for (const char* suffix : {"", ".prev", ".new"}) fs::remove(u16_to_utf8(StatePath()) + suffix, ec);
    }

public:
    fs::path SyncPath() const { return sync_; }
    fs::path SpoolPath() const { return sync_.parent_path() / (sync_.filename().string() + ".spool"); }
    fs::path RetiredFolderPath() const { return sync_.parent_path() / (sync_.filename().string() + ".done"); }

    fs::path sync_;
    fs::path target_;
    std::map<int, int> handed_;
    ListenerHandler listener_;
};

}  // namespace brenvik::test
