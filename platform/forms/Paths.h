#pragma once
// POSIX paths for the file, folder and drive lists.

#include <string>

namespace forms {

// "/" joins a folder and a name; a folder that ends in one ("/") gets none.
std::string JoinPath(const std::string& folder, const std::string& name);
// An absolute folder without "." or ".." parts or a trailing "/" (but "/").
std::string NormalFolder(const std::string& folder);
std::string CurrentFolder();
// Names in the lists' order: letter case ignored, then byte order.
bool NameBefore(const std::string& a, const std::string& b);

}  // namespace forms
