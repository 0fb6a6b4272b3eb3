// The German forms of the statuses that tell the user what to do.
#include <gtest/gtest.h>

#include "import/status_german.h"
#include "import/transfer.h"

namespace brenvik {
namespace {

// Each row pairs an English status with the German text GermanStatus must return. The first row
// builds its English side with FailedRepeatedlyText.
TEST(StatusGerman, NewStatusesHaveTheirGermanForm) {
    const struct {
        std::u16string english, german;
    } cases[] = {
        {FailedRepeatedlyText({"2AC312F", "77"}),
         u"In 3 L\u00e4ufen in Folge fehlgeschlagen, bitte von Hand herunterladen: 2AC312F, 77"},
        {u"The service sent an id of an unknown form; it was not stored. No session was lost.",
         u"Der Dienst hat eine Kennung unbekannter Form gesendet; sie wurde nicht gespeichert. Keine Einheit ging "
         u"verloren."},
    };
    for (const auto& c : cases) EXPECT_EQ(GermanStatus(c.english), c.german);
    // This pins that helper's English output too: the ids follow the fixed prefix, joined by ", ".
    EXPECT_EQ(FailedRepeatedlyText({"2AC312F", "77"}),
              u"Failed in 3 runs in a row, please download by hand: 2AC312F, 77");
}

}  // namespace
}  // namespace brenvik
