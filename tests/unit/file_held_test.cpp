// A file of ours that could not be written (another program held it for longer than the
// platform's files wait, or the system refused it) is told as that, naming the file: never as
// the service not answering. Nothing is lost: the next run brings the rest, each session once.
#include <gtest/gtest.h>

#include "common/file_error.h"
#include "import_rig.h"

namespace brenvik::test {
namespace {

TEST(FileHeld, ALocalFileErrorIsToldAsOneAndTheNextRunBringsTheRest) {
    const struct {
        const char* name;
        bool list;
        bool held;
        Language language;
        std::vector<int> first;  // handed over by the run that met the error
        const char16_t* shown;   // after the file's path
    } cases[] = {
        {"transaction, held", false, true, Language::english, {1003},
         u"\\PFlowFile_1.part is in use by another program (a virus scanner?). No session was lost, please try again."},
        {"list, held", true, true, Language::english, {1001},
         u"\\PFlowFile_1.part is in use by another program (a virus scanner?). No session was lost, please try again."},
        {"list, held, German", true, true, Language::german, {1001},
         u"\\PFlowFile_1.part wird von einem anderen Programm verwendet (ein Virenscanner?). Keine Einheit ging "
         u"verloren, bitte erneut versuchen."},
        {"transaction, refused", false, false, Language::english, {1003},
         u"\\PFlowFile_1.part could not be written: Access is denied. No session was lost, please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("held", 3, true);
        rig.language = c.language;
        if (c.list) rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        int opened = 0;
        rig.sink_opener = [&](const std::u16string& path) -> std::unique_ptr<DownloadSink> {
            if (++opened == 2) throw FileError(path, c.held, u"Access is denied.");
            return OpenDownloadFile(path);
        };
        const RunResult first = rig.Run();
        const std::u16string expected = rig.SyncDir() + c.shown;
        EXPECT_EQ(utf8_to_u16(first.status), expected);
        EXPECT_EQ(first.error, expected);  // the box says the same, not a system error's number
        EXPECT_EQ(first.handed, c.first);
        rig.sink_opener = {};
        rig.Run();
        for (int id : rig.service.ids) EXPECT_EQ(rig.Handed().at(id), 1) << id;
    }
}

}  // namespace
}  // namespace brenvik::test
