#pragma once
// What an SMTP server has been doing during one submission by libcurl: the
// last command sent with the code of its reply (the QUIT that follows a
// failure left out), and when the server last said or took anything. What it
// took is what left the socket's send queue, not what libcurl wrote into it:
// a slow server is still reading the end of the message while libcurl waits
// for the reply.

#include <curl/curl.h>

#include <chrono>
#include <string>

class SmtpConversation {
public:
    using Clock = std::chrono::steady_clock;

    explicit SmtpConversation(int timeoutSeconds);

    // Sets the handle's callbacks so that they report to this conversation
    // and end the transfer once the server has been silent, taking nothing,
    // for a whole timeout: the wait for the greeting or any reply, or a
    // stalled upload. (libcurl's own reply timeout also counts the upload
    // before the message's reply, which takes as long as the line needs.)
    void Watch(CURL* handle);

    // The server refused a recipient for good: a 5xx reply to RCPT.
    bool RefusedRecipient() const { return lastCommand_ == "RCPT" && lastReply_ >= 500 && lastReply_ < 600; }

private:
    static int ShowLine(CURL*, curl_infotype type, char* text, size_t size, void* user);
    static int NoteSocket(void* user, curl_socket_t socket, curlsocktype purpose);
    static int CheckProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    void Show(curl_infotype type, const std::string& line);
    // The bytes still in the socket's send queue (0 when that cannot be told).
    curl_off_t Unsent() const;

    curl_socket_t socket_ = CURL_SOCKET_BAD;
    Clock::duration timeout_;
    Clock::time_point lastActivity_;
    curl_off_t taken_ = 0;
    std::string lastCommand_;
    int lastReply_ = 0;
    bool quitting_ = false;
};
