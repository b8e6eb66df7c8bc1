/*
 * Follows one SMTP transfer through three libcurl callbacks that share this object as their user
 * pointer, so it must outlive the transfer. Debug lines record the latest command and reply code
 * and restart the silence clock. The progress callback also restarts it when the server takes more
 * bytes, and aborts once the timeout is exceeded.
 */
#include "SmtpConversation.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cctype>
#include <cstdlib>

SmtpConversation::SmtpConversation(int timeoutSeconds)
    : timeout_(std::chrono::seconds(timeoutSeconds)), lastActivity_(Clock::now()) {}

void SmtpConversation::Watch(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, ShowLine);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    // Without this libcurl never calls the debug function; NOPROGRESS below likewise gates the
    // progress callback.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, NoteSocket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, this);
}

int SmtpConversation::ShowLine(CURL*, curl_infotype type, char* text, size_t size, void* user) {
    static_cast<SmtpConversation*>(user)->Show(type, std::string(text, size));
    return 0;
}

// libcurl tells the connection's socket only as it opens it.
int SmtpConversation::NoteSocket(void* user, curl_socket_t socket, curlsocktype) {
    static_cast<SmtpConversation*>(user)->socket_ = socket;
    return CURL_SOCKOPT_OK;
}

int SmtpConversation::CheckProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* conversation = static_cast<SmtpConversation*>(user);
    // With 50000 uploaded and 20000 still queued, 30000 were taken; only a new maximum counts as
    // activity.
    const curl_off_t taken = uploaded - conversation->Unsent();
    if (taken > conversation->taken_) {
        conversation->taken_ = taken;
        conversation->lastActivity_ = Clock::now();
    }
    return Clock::now() - conversation->lastActivity_ > conversation->timeout_ ? 1 : 0;
}

void SmtpConversation::Show(curl_infotype type, const std::string& line) {
    if (type == CURLINFO_TEXT) return;  // libcurl's own notes, not the server
    lastActivity_ = Clock::now();
    if (quitting_) return;
    if (type == CURLINFO_HEADER_OUT) {
        // "RCPT TO:<x>" is cut at the space to "RCPT", the form RefusedRecipient compares.
        const std::string command = line.substr(0, line.find_first_of(" :\r\n"));
        quitting_ = command == "QUIT";
        if (!quitting_) {
            lastCommand_ = command;
            // Keeps an unanswered command from inheriting the previous command's code.
            lastReply_ = 0;
        }
    } else if (type == CURLINFO_HEADER_IN && line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0]))) {
        lastReply_ = std::atoi(line.substr(0, 3).c_str());
    }
}

curl_off_t SmtpConversation::Unsent() const {
    int queued = 0;
    if (socket_ == CURL_SOCKET_BAD || ioctl(socket_, SIOCOUTQ, &queued) != 0) return 0;
    return queued;
}
