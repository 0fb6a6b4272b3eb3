#pragma once
// The sync folder on disk: listing, creation and removal.
#include <string>
#include <vector>

namespace brenvik {

// Appends the bare names of the folder's entries matching the mask (every attribute, in
// enumeration order) to the list, skipping "." and ".." and plain directories. Returns the
// number of names in the list afterwards; a null list gives 0 and nothing is listed.
int ListFolderFiles(const std::u16string& folder, const std::u16string& mask, std::vector<std::u16string>* list);

// Erases every file of the folder (read-only+hidden+system+archive files too), moves the
// current directory to the folder's drive root and removes the folder. Whatever resists
// (subfolders, locked files) stays, and the folder with it. Paths shorter than 5 characters
// and missing folders are left alone.
void RemoveFolder(const std::u16string& path);

bool FolderExists(const std::u16string& path);
bool FileExists(const std::u16string& path);

// Creates the folder with all missing parents; false when it does not exist afterwards.
bool CreateFolderTree(const std::u16string& path);

}  // namespace brenvik
