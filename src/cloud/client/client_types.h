#pragma once
// Enumerations and event types of the service-client component.
#include <cstdint>
#include <functional>
#include <string>

namespace brenvik {

class TServiceClient;

enum TPersistLocation : uint8_t { plIniFile, plRegistry };
enum TLogLevel : uint8_t { llBasic, llDetail };
enum TClientLocale : uint8_t {
    lcDefault,
    lcEnglish,
    lcDutch,
    lcGerman,
    lcFrench,
    lcSpanish,
    lcItalian,
    lcPortuguese,
    lcGreek,
    lcDanish,
    lcRussian,
    lcRomanian,
    lcSwedish,
    lcFinnish,
    lcTurkish,
    lcJapanese
};
enum THTTPCommand : uint8_t { hcPost, hcPut, hcPostMultiPart, hcPostMultiPartRelated, hcPutMultiPart, hcPutNoHeader };

// A callback is assigned when it holds a function; the context travels in the closure.
using TNotifyEvent = std::function<void(TServiceClient* Sender)>;
using TProgressEvent =
    std::function<void(TServiceClient* Sender, const std::u16string& FileName, int64_t Position, int64_t Total)>;

// The platform's embedded browser control; no operation of this system creates one.
class TWebBrowser;
class TComponent;

// Shaped like the browser control's before-navigation and navigation-complete events.
using TBeforeNavigateEvent = std::function<void(
    TComponent* Sender, TWebBrowser* pDisp, const std::u16string& URL, int32_t Flags,
    const std::u16string& TargetFrameName, const std::string& PostData, const std::u16string& Headers, bool& Cancel)>;
using TNavigateCompleteEvent = std::function<void(TComponent* Sender, TWebBrowser* pDisp, const std::u16string& URL)>;

}  // namespace brenvik
