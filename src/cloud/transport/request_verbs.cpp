/*
 * Decides for each row's read mode whether the body of a given status is read, and marks 3xx
 * statuses as redirects.
 */
#include "cloud/transport/request_verbs.h"

namespace brenvik {

bool ReadsBody(BodyRead read, int32_t status) {
    switch (read) {
    case BodyRead::Success: return status == 200 || status == 201 || status == 401;
    case BodyRead::SuccessAndBadRequest: return status == 200 || status == 201 || status == 400 || status == 401;
    case BodyRead::Every: return true;
    case BodyRead::AvailableOn200: return status == 200;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

bool IsRedirect(int32_t status) { return status >= 300 && status <= 399; }

}  // namespace brenvik
