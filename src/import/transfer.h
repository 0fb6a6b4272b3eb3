#pragma once
// One exercise-transaction cycle for the signed-in user: check and register the user, open a
// transaction, download its exercises as FIT files into the sync folder, commit, count down.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/service_client.h"

namespace brenvik {

// What the transfer needs of the import window.
class TransferHost {
public:
    virtual ~TransferHost() = default;
    virtual void SetStatus(const std::u16string& text) = 0;
    virtual void SetLabel(const std::u16string& text) = 0;
    virtual void ProcessMessages() = 0;
    // ficounter := 10, fTMode := 1, process timer enabled.
    virtual void StartCountdown() = 0;
    // A renewed sign-in (the token has been cleared).
    virtual void StartSequence() = 0;
    virtual void AddProtocol(const std::u16string& line) = 0;
};

// The window's fields that the transfer reads and writes.
struct TransferState {
    int8_t fiCode = 0;
    uint8_t fTrialCounter = 0;
    std::u16string fTransID;
    std::string fMemberID;  // 8-bit
    std::string fUserID;    // 8-bit
    int32_t fCounter = 0;
};

struct TransferConfig {
    std::u16string api_host;  // host or host:port
    std::u16string sync_dir;
    uint8_t download_limit = 50;
    bool logging = false;
};

// The status text shown when a download failed and the run handed nothing over.
extern const char16_t kDownloadFailedText[];

class ExerciseTransfer {
public:
    ExerciseTransfer(TFlowClient& client, TransferHost& host, TransferState& state, TransferConfig config);

    void RunTransfer();
    std::string CheckUser();
    bool RegisterUser();
    bool CreateTransaction();
    int GetExerciseList();
    // Returns 0, as the window's step does; a refused download is remembered for the run.
    int DownloadExercise(const std::u16string& Address, int Index);
    bool CommitTransaction(const std::u16string& TransID);

private:
    THeaderList Headers(const char16_t* content_type, const char16_t* accept) const;
    std::u16string UserPath() const;
    void Protocol(const std::u16string& line);
    void DiscardDownloads();

    TFlowClient& client_;
    TransferHost& host_;
    TransferState& s_;
    TransferConfig config_;
    std::unique_ptr<std::vector<std::u16string>> fExerList;
    std::vector<std::u16string> written_;  // files this run wrote into the sync folder
    bool download_failed_ = false;
};

}  // namespace brenvik
