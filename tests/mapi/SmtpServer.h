#pragma once
// A real SMTP server on loopback (aiosmtpd) that stores what it receives in a
// maildir, for as long as the object lives; or, given a behaviour, one that
// fails in that way (misbehaving_smtp.py: "refuse-recipient",
// "drop-in-data", "silent", "silent-after-data", "slow-reader").

#include <map>
#include <string>
#include <utility>
#include <vector>

class SmtpServer {
public:
    explicit SmtpServer(const std::string& behaviour = "");
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int Port() const { return port_; }
    bool Running() const { return pid_ > 0; }
    // The raw messages received so far, waiting up to `timeoutMs` for `count`.
    std::vector<std::string> Messages(size_t count, int timeoutMs = 5000) const;

private:
    int port_ = 0;
    int pid_ = -1;
    std::string folder_;
};

std::string MakeTempFolder();
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& data);

// One received mail as Python's own e-mail parser reads it; CR and LF inside
// values are shown as \\r and \\n.
struct ParsedMail {
    std::map<std::string, std::string> headers;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attachments;  // name, bytes
    std::vector<std::string> types;
    int defects = -1;
};
ParsedMail ParseMail(const std::string& raw);
