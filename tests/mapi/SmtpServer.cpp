#include "SmtpServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The port in the zeroed address is 0, so bind lets the system choose one and getsockname reads it
// back. The socket is closed so that the server can bind the same number.
int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// A folder that does not exist yet gives an empty list, so Messages can poll before the first
// delivery. Sorting makes the order repeatable, as readdir promises none.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string MakeTempFolder() {
    // Inside the process's own scratch folder, which goes when the process ends.
    std::string pattern = testing::TempDir() + "mail-XXXXXX";
    return mkdtemp(pattern.data());
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& data) {
    // The temporary stream closes at the end of the statement, so the data is on file before a
    // script or parser is started on it.
    std::ofstream(path, std::ios::binary) << data;
}

SmtpServer::SmtpServer(const std::string& behaviour)
    : port_(FreeLoopbackPort()), folder_(MakeTempFolder() + "/maildir") {
    std::string listen = "127.0.0.1:" + std::to_string(port_);
    // The misbehaving server lies beside the mail parser.
    std::string parser = PARSE_MAIL;
    // Keeps the parser's path up to its last slash: "/a/b/p.py" gives "/a/b/misbehaving_smtp.py".
    std::string script = parser.substr(0, parser.rfind('/') + 1) + "misbehaving_smtp.py";
    std::string port = std::to_string(port_);
    pid_ = fork();
    if (pid_ == 0) {
        if (behaviour.empty())
            execl("/usr/bin/python3", "python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(), "-c",
                  "aiosmtpd.handlers.Mailbox", folder_.c_str(), static_cast<char*>(nullptr));
        else
            execl("/usr/bin/python3", "python3", script.c_str(), port.c_str(), behaviour.c_str(), folder_.c_str(),
                  static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit ends the child without running the test program's
        // exit handlers.
        _exit(127);
    }
    // Waits about five seconds at most, 200 tries 25 ms apart.
    for (int i = 0; i < 200 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!Accepts(port_)) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

SmtpServer::~SmtpServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting reaps the child and ensures that its port is closed on return.
        waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> SmtpServer::Messages(size_t count, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> files;
    // A maildir gets finished files moved into "new", so none is read half written. The folder is
    // listed before the clock is checked, and a count of 0 returns at once.
    while ((files = FilesIn(folder_ + "/new")).size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> messages;
    for (const auto& file : files) messages.push_back(ReadWholeFile(file));
    return messages;
}

ParsedMail ParseMail(const std::string& raw) {
    std::string folder = MakeTempFolder();
    WriteWholeFile(folder + "/mail.eml", raw);
    std::string command = std::string("/usr/bin/python3 ") + PARSE_MAIL + " " + folder + "/mail.eml " + folder +
                          " > " + folder + "/parsed.txt";
    ParsedMail mail;
    // On failure the result keeps defects at -1.
    if (std::system(command.c_str()) != 0) return mail;
    std::istringstream lines(ReadWholeFile(folder + "/parsed.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.empty()) continue;
        // getline yields no field after a final tab, so a header with an empty value has two
        // fields, not three. A repeated header keeps its last value.
        if (fields[0] == "header" && fields.size() > 1) mail.headers[fields[1]] = fields.size() > 2 ? fields[2] : "";
        if (fields[0] == "defects" && fields.size() > 1) mail.defects = std::stoi(fields[1]);
        if (fields[0] == "text") mail.text = fields.size() > 1 ? fields[1] : "";
        if (fields[0] == "attachment" && fields.size() > 3) {
            // Both lists grow together, so attachments[i] and types[i] describe the same part.
            mail.attachments.emplace_back(fields[2], ReadWholeFile(folder + "/" + fields[1]));
            mail.types.push_back(fields[3]);
        }
    }
    return mail;
}
