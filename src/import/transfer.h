#pragma once
// One exercise-transaction cycle for the signed-in user: check and register the user, open a
// transaction, download its exercises as FIT files into the sync folder, commit, count down.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/service_client.h"
#include "import/import_sequence.h"

namespace brenvik {

struct TransferConfig {
    std::u16string api_host;  // host or host:port
    std::u16string sync_dir;
    // Called with the path of each FIT file once it is complete and accepted; may be empty.
    std::function<void(const std::u16string& file)> OnFileDownloaded;
};

// The status text shown when the download limit left entries of the transaction unread.
std::u16string LimitReachedText(int left);

// The steps of the transfer, as methods of the import window would be; `seq` holds the
// window's fields and reaches its view.
class ExerciseTransfer {
public:
    ExerciseTransfer(ImportSequence& seq, TransferConfig config);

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
    void Status(const std::u16string& text);
    void DiscardDownloads();

    ImportSequence& seq_;
    TFlowClient& client_;
    TransferConfig config_;
    std::unique_ptr<std::vector<std::u16string>> fExerList;
    std::vector<std::u16string> written_;  // files this run wrote into the sync folder
    bool download_failed_ = false;
};

// Makes the sequence run this transfer when it has a token.
void InstallTransfer(ImportSequence& seq, TransferConfig config);

}  // namespace brenvik
