#pragma once
// The ways the stand-in mail client hands a finished mail on: an SMTP server,
// the system's sendmail, or the desktop's mail composer.

#include <string>

#include "MAPI.h"
#include "MailMessage.h"

struct SmtpAccount {
    std::string server;
    int port = 25;
};

// Submits the MIME message by SMTP (STARTTLS when the server offers it;
// credentials only from the user's ~/.netrc). Bcc recipients go only into the
// envelope.
ULONG SubmitBySmtp(const SmtpAccount& account, const OutgoingMail& mail, const std::string& message);

// Pipes the message to `sendmail -t -oi`, found on the PATH or in /usr/sbin.
ULONG SubmitBySendmail(const std::string& message);

// Hands subject, body, recipients and attachments to xdg-email.
ULONG ComposeWithDesktop(const OutgoingMail& mail);
