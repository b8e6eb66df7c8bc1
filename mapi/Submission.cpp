#include "Submission.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "SmtpConversation.h"

namespace {

struct UploadSource {
    const std::string* data;
    size_t offset = 0;
};

size_t ReadMessageChunk(char* buffer, size_t size, size_t count, void* user) {
    auto* source = static_cast<UploadSource*>(user);
    size_t n = std::min(size * count, source->data->size() - source->offset);
    std::memcpy(buffer, source->data->data() + source->offset, n);
    source->offset += n;
    return n;
}

// A slow line still moves this much each second; a stalled one does not.
constexpr long LowestBytesPerSecond = 10;

struct CurlList {
    curl_slist* head = nullptr;
    ~CurlList() { curl_slist_free_all(head); }
    void Add(const std::string& item) { head = curl_slist_append(head, item.c_str()); }
};

}  // namespace

ULONG SubmitBySmtp(const SmtpAccount& account, const OutgoingMail& mail, const std::string& message) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return MAPI_E_FAILURE;
    CurlList recipients;
    for (const auto* group : {&mail.to, &mail.cc, &mail.bcc})
        for (const auto& address : *group) recipients.Add("<" + address + ">");
    UploadSource source{&message};
    std::string url = "smtp://" + account.server + ":" + std::to_string(account.port);
    std::string from = "<" + mail.fromAddress + ">";

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.head);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadMessageChunk);
    curl_easy_setopt(handle, CURLOPT_READDATA, &source);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(account.secure ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    // No limit on the whole transfer: a large mail on a slow line goes
    // through as long as it moves. The connection, a stall, and the wait for
    // any reply (the greeting, each command's, the message's) end the send
    // after the account's timeout.
    const long timeout = account.timeoutSeconds;
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, LowestBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeout);
    // libcurl's reply timeout runs from the DATA command to the message's
    // reply, upload included, whenever the end of the data meets a full
    // socket; the conversation's own watch replaces it.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, 7L * 24 * 3600);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    SmtpConversation conversation(account.timeoutSeconds);
    conversation.Watch(handle);
    // The connection ends with the transfer, under the conversation's watch;
    // kept for reuse, it would say QUIT at cleanup and wait two minutes for
    // a silent server's reply.
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    if (curl_easy_perform(handle) == CURLE_OK) return SUCCESS_SUCCESS;
    return conversation.RefusedRecipient() ? MAPI_E_UNKNOWN_RECIPIENT : MAPI_E_FAILURE;
}

ULONG SubmitBySendmail(const std::string& message) {
    std::string sendmail = FindProgram("sendmail", {"/usr/sbin", "/usr/lib"});
    if (sendmail.empty()) return MAPI_E_FAILURE;
    return RunProgram(sendmail, {"-t", "-oi"}, &message) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

ULONG ComposeWithDesktop(const OutgoingMail& mail) {
    std::string composer = FindProgram("xdg-email", {});
    if (composer.empty()) return MAPI_E_FAILURE;
    std::vector<std::string> arguments = {"--utf8"};
    if (!mail.subject.empty()) arguments.insert(arguments.end(), {"--subject", mail.subject});
    if (!mail.body.empty()) arguments.insert(arguments.end(), {"--body", mail.body});
    for (const auto& address : mail.cc) arguments.insert(arguments.end(), {"--cc", address});
    for (const auto& address : mail.bcc) arguments.insert(arguments.end(), {"--bcc", address});
    for (const auto& attachment : mail.attachments) arguments.insert(arguments.end(), {"--attach", attachment.path});
    // Recipients follow the options; valid addresses never begin with '-'.
    arguments.insert(arguments.end(), mail.to.begin(), mail.to.end());
    return RunProgram(composer, arguments, nullptr) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}
