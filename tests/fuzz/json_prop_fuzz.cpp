// The lenient text form of GetJSONProp reads any text; what a complete document holds it
// finds the same way as the object form.
#include <cstdlib>

#include "cloud/encoding/json_builder.h"
#include "cloud/client/service_client.h"
#include "common/text.h"
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using brenvik::TServiceClient;
    const std::u16string text = FuzzText(data, size);
    for (const char16_t* id : {u"a", u"id", u""}) (void)TServiceClient::GetJSONProp(text, id);

    const brenvik::JsonParse strict = brenvik::ParseJsonText(brenvik::u16_to_ascii(text), false);
    if (strict.complete && strict.root->is_object()) {
        for (const auto& member : strict.root->items()) {
            const std::u16string id = brenvik::utf8_to_u16(member.key());
            if (TServiceClient::GetJSONProp(text, id) != TServiceClient::GetJSONProp(&*strict.root, id)) std::abort();
        }
    }
    return 0;
}
