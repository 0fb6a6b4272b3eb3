/*
 * The texts of the refusals given when the host version is below the lowest one or Windows is
 * older than required.
 */
#include "plugin/import_rules.h"

namespace brenvik {

const char16_t kHostTooOldMessage[] = u"This plug-in needs Varnholt version 7.50 or later.\r\nPlease update Varnholt.";
const char16_t kWindowsTooOldMessage[] =
    u"This import plugin needs at least a Windows OS >= Windows 7.\r\nDoes not work under Windows Vista and XP. Sorry "
    u"about.";

}  // namespace brenvik
