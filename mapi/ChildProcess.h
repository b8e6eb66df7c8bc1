#pragma once
// Runs a program with an argument vector (never through a shell), optionally
// feeding it `input` on its standard input, and returns its exit status
// (-1 when it could not be started or did not exit normally).

#include <string>
#include <vector>

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string* input);

// The full path of `name` on the PATH or in one of `extraFolders`, or "".
std::string FindProgram(const std::string& name, const std::vector<std::string>& extraFolders);
