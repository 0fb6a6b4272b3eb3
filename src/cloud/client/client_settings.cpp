/*
 * Each Assign copies every field from a Source of its own class, found by dynamic_cast. A null
 * Source, or one of another class, casts to null and leaves the target unchanged.
 */
#include "cloud/client/client_settings.h"

namespace brenvik {

void TAppCredentials::Assign(const TPersistent* Source) {
    if (const auto* src = dynamic_cast<const TAppCredentials*>(Source)) {
        Key = src->Key;
        Secret = src->Secret;
        Name = src->Name;
    }
}

void TPersistTokens::Assign(const TPersistent* Source) {
    if (const auto* src = dynamic_cast<const TPersistTokens*>(Source)) {
        Location = src->Location;
        Section = src->Section;
        Key = src->Key;
    }
}

void TAuthFormSettings::Assign(const TPersistent* Source) {
    if (const auto* src = dynamic_cast<const TAuthFormSettings*>(Source)) {
        Width = src->Width;
        Height = src->Height;
        Caption = src->Caption;
        language = src->language;
    }
}

}  // namespace brenvik
