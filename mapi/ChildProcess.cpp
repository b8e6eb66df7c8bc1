/*
 * Finds programs and runs them to completion while the caller waits. RunProgram spawns the child,
 * writes the optional input into a pipe joined to its standard input, closes the pipe and then
 * collects the exit status. A failed pipe, spawn or wait gives the same -1, so callers cannot tell
 * them apart.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool IsExecutable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

void WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // A pipe may take fewer bytes than offered, so the loop goes on from `done`.
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the child stopped reading; its exit status tells
        done += static_cast<size_t>(n);
    }
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string FindProgram(const std::string& name, const std::vector<std::string>& extraFolders) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string all(path);
        // In "/usr/bin::/bin" the empty entry has end == start and is skipped; the last entry sets
        // start to size + 1, which ends the loop.
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            if (end > start) folders.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    // PATH folders come first, so an extra folder counts only when PATH has no match.
    folders.insert(folders.end(), extraFolders.begin(), extraFolders.end());
    for (const auto& folder : folders)
        if (IsExecutable(folder + "/" + name)) return folder + "/" + name;
    return "";
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string* input) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps the write end out of the child, which would otherwise never see the end of
    // its own input. The dup2 copy on standard input does not carry the flag.
    if (input != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input != nullptr) posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (input != nullptr) close(pipeFds[0]);
    if (spawned != 0) {
        if (input != nullptr) close(pipeFds[1]);
        return -1;
    }
    if (input != nullptr) {
        // A child that exits early must not kill us with SIGPIPE.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        WriteAll(pipeFds[1], *input);
        // This gives the child its end of input; waiting before it could leave both processes
        // waiting for each other.
        close(pipeFds[1]);
        sigaction(SIGPIPE, &previous, nullptr);
    }
    return WaitFor(pid);
}
