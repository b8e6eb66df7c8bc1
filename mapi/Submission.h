#pragma once
// The ways the stand-in mail client hands a finished mail on: an SMTP server,
// the system's sendmail, or the desktop's mail composer.

#include <string>

#include "MAPI.h"
#include "MailMessage.h"

struct SmtpAccount {
    std::string server;
    int port = 25;
    // The longest silence that is not yet a dead server.
    int timeoutSeconds = 60;
    // Only over TLS: a server that offers no STARTTLS gets nothing.
    bool secure = false;
};

// Submits the MIME message by SMTP (STARTTLS when the server offers it, and
// required for a secure account; credentials only from the user's ~/.netrc). Bcc recipients go only into the
// envelope. The connection with the server's greeting, and each reply, are
// waited for up to the account's timeout, and the transfer may take as long
// as it keeps moving; a recipient the server refuses for good (a 5xx reply to
// RCPT) is MAPI_E_UNKNOWN_RECIPIENT, any other failure MAPI_E_FAILURE, and
// only the server's acceptance of the whole message is success.
ULONG SubmitBySmtp(const SmtpAccount& account, const OutgoingMail& mail, const std::string& message);

// Pipes the message to `sendmail -t -oi`, found on the PATH or in /usr/sbin.
ULONG SubmitBySendmail(const std::string& message);

// Hands subject, body, recipients and attachments to xdg-email.
ULONG ComposeWithDesktop(const OutgoingMail& mail);
