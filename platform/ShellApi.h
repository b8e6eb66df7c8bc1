#pragma once
// Opening a document or a link with the desktop.

#include <functional>
#include <string>

#include "Windows.h"

// "open" (any case) or no verb opens `file` with the desktop's handler for
// it: a web address, a "mailto:" link or a local file. Returns a value above
// 32 on success, SE_ERR_NOASSOC when nothing could open it, SE_ERR_FNF without a file and
// SE_ERR_ACCESSDENIED for another verb. Parameters and folder are ignored.
HINSTANCE ShellExecuteA(HWND parent, const char* operation, const char* file, const char* parameters,
                        const char* directory, int showCommand);
inline constexpr intptr_t SE_ERR_FNF = 2, SE_ERR_ACCESSDENIED = 5, SE_ERR_NOASSOC = 31;

// Tests replace the desktop: `open` receives the link and says whether it
// was opened. An empty function puts the desktop back.
void SetShellOpenHandler(std::function<bool(const std::string& link)> open);
