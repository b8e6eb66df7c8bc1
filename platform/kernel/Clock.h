#pragma once
// Between the kernel's clock and its timed waits.

#include <functional>

#include "Windows.h"

// The sleep that tests put in place of the system's, or an empty function.
std::function<void(DWORD)> ReplacedSleep();
