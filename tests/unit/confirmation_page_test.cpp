// The page the browser shows after the sign-in: a whole, self-contained document in the host's
// language, with the outcome and what to do next.
#include <gtest/gtest.h>

#include <string>

#include "import/sign_in/sign_in.h"

namespace brenvik {
namespace {

TEST(ConfirmationPage, EachOutcomeInEachLanguageIsASelfContainedPage) {
    const struct {
        CallbackKind kind;
        Language language;
        const char* lang;
        const char* heading;
        const char* next;
    } cases[] = {
        {CallbackKind::code, Language::english, "<html lang=\"en\">", "<h1>Signed in</h1>",
         "You can close this tab and return to Varnholt: the import goes on there."},
        {CallbackKind::code, Language::german, "<html lang=\"de\">", "<h1>Angemeldet</h1>",
         "Sie k\xc3\xb6nnen diesen Tab schlie\xc3\x9f"
         "en und zu Varnholt zur\xc3\xbc"
         "ckkehren: dort geht der "
         "Import weiter."},
        {CallbackKind::error, Language::english, "<html lang=\"en\">", "<h1>Access denied</h1>",
         "The sign-in was denied or failed. Close this tab and return to Varnholt: it shows what to do next."},
        {CallbackKind::error, Language::german, "<html lang=\"de\">", "<h1>Zugriff verweigert</h1>",
         "Die Anmeldung wurde abgelehnt oder ist fehlgeschlagen."},
        {CallbackKind::neither, Language::english, "<html lang=\"en\">", "<h1>Sign-in error</h1>",
         "This address is not part of a sign-in in progress."},
        {CallbackKind::forged, Language::german, "<html lang=\"de\">", "<h1>Anmeldefehler</h1>",
         "Diese Adresse geh\xc3\xb6rt zu keiner laufenden Anmeldung."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const std::string page = ConfirmationPage(c.kind, c.language);
        EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
        EXPECT_NE(page.find(c.lang), std::string::npos);
        EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
        EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
                  std::string::npos);
        EXPECT_NE(page.find("<title>Brenvik: "), std::string::npos);
        EXPECT_NE(page.find(c.heading), std::string::npos);
        EXPECT_NE(page.find(c.next), std::string::npos);
        EXPECT_NE(page.find("<svg"), std::string::npos);  // its icon, inline
        // Nothing loaded, nothing run, nothing fixed in pixels (it reflows at 200%).
        for (const char* banned : {"http", "<script", "src=", "href=", "url(", "@import", "px"})
            EXPECT_EQ(page.find(banned), std::string::npos) << banned;
        EXPECT_NE(page.find("max-width:"), std::string::npos);
        EXPECT_EQ(page.find("</html>"), page.size() - 8);
    }
}

}  // namespace
}  // namespace brenvik
