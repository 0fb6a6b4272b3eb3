// The listener's own page for the browser after the sign-in (when the build sets no
// confirmation address): the outcome in the host's language and what to do next.
#include <string>

#include "common/status.h"
#include "common/text.h"
#include "import/sign_in/sign_in.h"

namespace brenvik {

std::string ConfirmationPage(CallbackKind kind, Language language) {
    struct Outcome {
        StatusId heading, next;
        const char* colour;
        const char* mark;  // the icon's path inside a 48-unit circle
    };
    const Outcome outcome =
        kind == CallbackKind::code
            ? Outcome{StatusId::kPageSignedIn, StatusId::kPageSignedInNext, "#2f7d4f", "M14 25l7 7 13-15"}
        : kind == CallbackKind::error
            ? Outcome{StatusId::kPageDenied, StatusId::kPageDeniedNext, "#b42318", "M16 16l16 16M32 16l-16 16"}
            : Outcome{StatusId::kPageError, StatusId::kPageErrorNext, "#a15c07", "M24 13v14M24 34v1"};
    const std::string heading = u16_to_utf8(RenderStatus(outcome.heading, language));
    const std::string next = u16_to_utf8(RenderStatus(outcome.next, language));
    // Self-contained: no script and nothing loaded from anywhere; sizes in em, so it reflows
    // when zoomed.
    return std::string("<!DOCTYPE html>\n<html lang=\"") + (language == Language::german ? "de" : "en") +
           "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Brenvik: " +
           heading +
           "</title>\n"
           "<style>\n"
           "body{margin:0;padding:1em;font-family:system-ui,\"Segoe UI\",sans-serif;line-height:1.5;"
           "color:#1f2933;background:#eef1f4}\n"
           "main{box-sizing:border-box;max-width:34em;margin:3em auto;padding:1.5em 2em;background:#fff;"
           "border-radius:.75em;box-shadow:0 .1em .5em rgba(0,0,0,.15)}\n"
           "svg{display:block;width:3.5em;height:3.5em}\n"
           ".name{margin:.75em 0 0;font-size:.9em;font-weight:600;letter-spacing:.08em;color:#52606d}\n"
           "h1{margin:.1em 0 .4em;font-size:1.6em;line-height:1.2}\n"
           "p{margin:0}\n"
           "</style>\n</head>\n<body>\n<main>\n"
           "<svg viewBox=\"0 0 48 48\" aria-hidden=\"true\"><circle cx=\"24\" cy=\"24\" r=\"22\" fill=\"" +
           outcome.colour + "\"/><path d=\"" + outcome.mark +
           "\" fill=\"none\" stroke=\"#fff\" stroke-width=\"4.5\" stroke-linecap=\"round\" "
           "stroke-linejoin=\"round\"/></svg>\n"
           "<p class=\"name\">Brenvik</p>\n<h1>" +
           heading + "</h1>\n<p>" + next + "</p>\n</main>\n</body>\n</html>\n";
}

}  // namespace brenvik
