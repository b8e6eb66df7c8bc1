// tavrelin-mail-account: writes the mail client's default SMTP account into
// the settings store, as the client reads it when Tavrelin sends.

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AccountSettings.h"
#include "MailMessage.h"
#include "Registry.h"

namespace {

const char* const Usage =
    "usage: tavrelin-mail-account --name NAME --address ADDRESS --server HOST\n"
    "                             [--port PORT] [--timeout SECONDS] [--display-name TEXT] [--starttls]\n"
    "\n"
    "Makes NAME the default mail account: mail from ADDRESS goes to the SMTP\n"
    "server HOST on PORT (25 unless given). SECONDS (1 to 3600, 60 unless\n"
    "given) is how long a silent server is waited for. --starttls sends only\n"
    "over TLS (STARTTLS, on a provider's port 587); without it TLS is used when\n"
    "the server offers it. A login comes only from ~/.netrc.\n";

int Refuse(const std::string& why) {
    std::fprintf(stderr, "tavrelin-mail-account: %s\n\n%s", why.c_str(), Usage);
    return 2;
}

bool Printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// A host name or an address in brackets: nothing that could change the
// server's URL (no '/', '@', '?', '#', blanks).
bool IsHost(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        for (size_t i = 1; i + 1 < host.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' && host[i] != '.') return false;
        return true;
    }
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.') return false;
    return true;
}

// A whole decimal number within [low, high].
bool ParseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 5) return false;
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    bool starttls = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (option == "--starttls") {
            starttls = true;
            continue;
        }
        static const std::vector<std::string> valued = {"--name", "--address", "--server", "--port", "--timeout",
                                                        "--display-name"};
        bool known = false;
        for (const auto& name : valued) known = known || option == name;
        if (!known) return Refuse("unknown option " + option);
        if (i + 1 == argc) return Refuse(option + " needs a value");
        options[option] = argv[++i];
    }

    const std::string name = options["--name"];
    MailAccount account;
    account.address = options["--address"];
    account.server = options["--server"];
    account.displayName = options["--display-name"];
    account.secure = starttls;
    if (name.empty() || name.size() > 255 || !Printable(name) || name.find('\\') != std::string::npos)
        return Refuse("--name must be a name without backslashes or control characters");
    if (!IsValidMailAddress(account.address)) return Refuse("--address must be a mail address like you@example.org");
    if (!IsHost(account.server)) return Refuse("--server must be a host name or an address");
    if (!Printable(account.displayName)) return Refuse("--display-name must hold no control characters");
    if (options.count("--port") && !ParseNumber(options["--port"], 1, 65535, account.port))
        return Refuse("--port must be a number from 1 to 65535");
    if (options.count("--timeout") && !ParseNumber(options["--timeout"], 1, 3600, account.timeoutSeconds))
        return Refuse("--timeout must be a number of seconds from 1 to 3600");

    try {
        if (!WriteDefaultMailAccount(name, account)) {
            std::fprintf(stderr, "tavrelin-mail-account: cannot open %s\n", TRegistry::DatabasePath().c_str());
            return 1;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "tavrelin-mail-account: %s\n", e.what());
        return 1;
    }
    std::printf("Default mail account \"%s\": %s through %s:%d%s, written to %s\n", name.c_str(),
                account.address.c_str(), account.server.c_str(), account.port, starttls ? " (STARTTLS)" : "",
                TRegistry::DatabasePath().c_str());
    return 0;
}
