#pragma once
// The component's three settings objects. Each copies itself only from an object of its own
// class; Assign from any other class changes nothing.
#include <cstdint>
#include <string>

#include "cloud/client/client_types.h"
#include "cloud/client/component.h"
#include "common/status.h"

namespace brenvik {

// The application's credentials (fields in the order FSecret, FKey, FName).
class TAppCredentials : public TPersistent {
public:
    void Assign(const TPersistent* Source) override;
    std::u16string Secret;
    std::u16string Key;
    std::u16string Name;
};

// Where tokens are stored: an ini file (Key = its path) or a registry key below the current
// user (Key = its path); Section is the section or subkey.
class TPersistTokens : public TPersistent {
public:
    void Assign(const TPersistent* Source) override;
    TPersistLocation Location = plIniFile;
    std::u16string Section;
    std::u16string Key;
};

// Settings of the authorization window; the window uses the caption and the language of its
// texts (the host's).
class TAuthFormSettings : public TPersistent {
public:
    void Assign(const TPersistent* Source) override;
    int32_t Width = 900;
    std::u16string Caption = u"Authorize";
    int32_t Height = 600;
    Language language = Language::english;
};

}  // namespace brenvik
