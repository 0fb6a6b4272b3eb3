// A whole import speaks the host's language: the same statuses, rendered German for a German
// host and exactly as the window always showed them for any other.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "cloud/transport/download_file.h"
#include "common/disk_full.h"
#include "common/status.h"
#include "import_rig.h"

namespace brenvik {
// Failures name a status by its English text.
inline void PrintTo(const Status& status, std::ostream* out) {
    *out << u16_to_utf8(RenderStatus(status, Language::english));
}
}  // namespace brenvik

namespace brenvik::test {
namespace {

// Short alias, so the status rows of the case table read as step, S, status code.
constexpr Fault::Kind S = Fault::status;

// One import scenario: the fault the fake service is given, plus the switches RunIn applies to the
// rig before running it.
struct LanguageCase {
    const char* name;
    // Initialised in order as step, kind, status code, then a further number that some rows set to
    // 2. The rows that use only the switches below leave it default-constructed.
    Fault fault;
    bool list = false;       // the exercise-list mode
    bool full_disk = false;  // the second download meets a full disk
    // Passed to ImportRig as its last argument. The "download limit" row lowers it to 1.
    uint8_t limit = 50;
};

// Order matters: the second test picks rows by index (2 busy, 3 consents, 5 no answer, 8 session
// without a file, 13 disk full), so a row inserted above them shifts those picks.
const LanguageCase kLanguageCases[] = {
    {"committed", {}},
    {"token refused: a new sign-in", {Step::check, S, 401}},
    {"busy", {Step::create, S, 429}},
    {"consents", {Step::check, S, 403}},
    {"registration refused", {Step::reg, S, 500}},
    {"no answer", {Step::create, Fault::cut}},
    {"service error", {Step::list, S, 503}},
    {"no new data", {Step::create, S, 204}},
    {"session without a file", {Step::fit, S, 204, 2}},
    {"not a whole FIT file", {Step::fit, Fault::halved, 0, 2}},
    {"redirect", {Step::fit, S, 302, 2}},
    {"commit refused", {Step::commit, S, 500}},
    {"download limit", {}, false, false, 1},
    {"disk full", {}, false, true},
    {"list: disk full", {}, true, true},
    {"list: no answer", {Step::recent, Fault::cut}, true},
    {"list: busy", {Step::fit, S, 429, 2}, true},
};

// What one run put on the window. The typed statuses and labels are compared across languages, and
// the rendered strings are scanned for English words.
struct Shown {
    std::vector<Status> statuses, labels;
    // RunIn starts this with the rendered statuses, then appends the rendered labels and, for a
    // full-disk case, the error text.
    std::vector<std::u16string> texts;  // the statuses and labels as rendered, and the message box
    std::u16string error;
};

// `rig` names the rig's folders: one of their own for each test, which may run beside another.
Shown RunIn(const char* rig_name, const LanguageCase& c, Language language) {
    // The third argument is false exactly for the row whose fault targets Step::reg; every other
    // row passes true.
    ImportRig rig(rig_name, 3, c.fault.step != Step::reg, c.limit);
    rig.language = language;
    if (c.list) rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
    rig.service.fault = c.fault;
    int opened = 0;
    // Counts opens across the whole run: the first download file opens normally, the second throws
    // DiskFullError naming the sync folder, and any later open goes through again.
    if (c.full_disk)
        rig.sink_opener = [&](const std::u16string& path) -> std::unique_ptr<DownloadSink> {
            if (++opened == 2) throw DiskFullError(rig.SyncDir());
            return OpenDownloadFile(path);
        };
    const RunResult result = rig.Run();
    // The brace order follows Shown's fields: typed statuses, typed labels, rendered statuses,
    // then the run's error text.
    Shown shown{rig.view.status_values, rig.view.label_values, rig.view.statuses, result.error};
    shown.texts.insert(shown.texts.end(), rig.view.labels.begin(), rig.view.labels.end());
    // The full-disk error is what the message box shows, so it is scanned for English words like
    // every other rendered text.
    if (c.full_disk) shown.texts.push_back(result.error);
    return shown;
}

// English words of the window's texts that no German text holds (written out here, so a row
// left untranslated in the table shows).
const char16_t* const kEnglishWords[] = {
    u"session",  u"please",   u"again",      u"lost",      u"Transaction", u"Transation", u"comitted",
    u"Commitment", u"exercise:", u"exercise list", u"Exercises", u"failed",   u"Service",     u"service",    u"answer",
    u"available", u"Looking",  u"finished",   u"limit",     u"Check for",   u"Register",   u"User",
    u"whole",    u"disk space", u"consents",  u"redirect",  u"busy",        u"Not enough", u"unreadable",
    u"Request",  u"Authorization", u"New files", u"Incomplete", u"listener", u"Description", u"Abort",
    u"Signed in", u"denied",  u"Sign-in error", u"External browser",
};

// Runs every case twice, German then English. The typed statuses and labels must match exactly, so
// the language changes only how they are rendered, and no German text may hold any listed English
// word.
TEST(StatusLanguage, AGermanHostSeesNoEnglishStatusAndTheSameStatusesAsAnEnglishOne) {
    for (const LanguageCase& c : kLanguageCases) {
        SCOPED_TRACE(c.name);
        const Shown german = RunIn("language-both", c, Language::german);
        const Shown english = RunIn("language-both", c, Language::english);
        // Guards against a vacuous pass: two empty lists would compare equal.
        ASSERT_FALSE(german.statuses.empty());
        EXPECT_EQ(german.statuses, english.statuses);
        EXPECT_EQ(german.labels, english.labels);
        // A substring search, so "session" also catches "sessions" and "Exercises" catches it
        // inside a longer text.
        for (const std::u16string& text : german.texts)
            for (const char16_t* word : kEnglishWords)
                EXPECT_EQ(text.find(word), std::u16string::npos)
                    << '"' << u16_to_utf8(text) << "\" holds the English \"" << u16_to_utf8(word) << '"';
    }
}

// For four rows, only the last status is rendered and compared against its German text. The full
// disk is checked separately below through its error text.
TEST(StatusLanguage, GermanTextsOfTheRunsThatTellTheUserWhatToDo) {
    const struct {
        size_t case_index;
        const char16_t* last_status;
    } cases[] = {
        {2, u"Dienst ausgelastet, bitte in 1 Minute erneut versuchen."},
        {3, u"Einwilligungen zur Datenfreigabe fehlen: bitte unter https://account.polar.com zustimmen"},
        {5, u"Keine Antwort vom Dienst. Keine Einheit ging verloren, bitte erneut versuchen."},
        {8, u"Transaktion abgeschlossen; Einheiten ohne FIT-Datei: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kLanguageCases[c.case_index].name);
        const Shown german = RunIn("language-german", kLanguageCases[c.case_index], Language::german);
        ASSERT_FALSE(german.statuses.empty());
        // Only the final status is checked; the steps of the run before it are not compared here.
        EXPECT_EQ(RenderStatus(german.statuses.back(), Language::german), c.last_status);
    }
    // The full disk's message box and status name the folder in German.
    const Shown full = RunIn("language-german", kLanguageCases[13], Language::german);
    // The sync folder's path differs per machine, so everything from "in " through the rig folder
    // name and its dot is replaced with "<sync>." before the fixed German sentence is compared.
    EXPECT_EQ(
        std::regex_replace(u16_to_utf8(full.error), std::regex("in .*brenvik-rig-language-german\\."), "in <sync>."),
        "Nicht genug Speicherplatz in <sync>. Bitte Platz schaffen und erneut importieren; es ging nichts "
        "verloren.");
    // The typed id is checked apart from the text, so the disk-full status holds even if its
    // wording changes.
    EXPECT_EQ(full.statuses.back().id, StatusId::kDiskFull);
}

// Pins the English texts exactly as strings, with no rendering step in the test, so any change to
// an English text shows here.
TEST(StatusLanguage, AnEnglishRunShowsTheWindowsTextsAsAlways) {
    // A refused token, the new sign-in, and three sessions committed.
    ImportRig rig("language-english", 3, true);
    rig.service.fault = {Step::check, S, 401};
    rig.Run();
    // The 401 at the first user check sends the run through Request Token and Authorization, after
    // which the check repeats and passes. The three sessions are then counted down 2, 1, 0 before
    // the commit.
    EXPECT_EQ(rig.view.statuses,
              (std::vector<std::u16string>{u"Check for user data", u"Request Token", u"Authorization",
                                           u"Authorization: ok", u"Check for user data", u"UserID: OK",
                                           u"Create Transaction", u"Transaction: created", u"Get exercise list",
                                           u"Exercises: 3", u"Download exercise: 2", u"Download exercise: 1",
                                           u"Download exercise: 0", u"Commit Transation", u"Transaction comitted"}));
    // One address label per download, exercise ids 1003 down to 1001, in the same order as the
    // counts 2, 1, 0 in the statuses.
    EXPECT_EQ(rig.view.labels,
              (std::vector<std::u16string>{
                  u"Looking for new files...", u"https://api/v3/users/42/exercise-transactions/1/exercises/1003",
                  u"https://api/v3/users/42/exercise-transactions/1/exercises/1002",
                  u"https://api/v3/users/42/exercise-transactions/1/exercises/1001", u"Download finished."}));
}

}  // namespace
}  // namespace brenvik::test
