#pragma once
// The account manager's default mail account, as the mail client keeps it in
// the registry under "\Software\Microsoft\Internet Account Manager".

#include <string>

struct MailAccount {
    std::string address;      // "SMTP Email Address"
    std::string displayName;  // "SMTP Display Name"
    std::string server;       // "SMTP Server"; empty: submit through sendmail
    int port = 25;            // "SMTP Port"
    // "SMTP Timeout", in seconds: how long a silent server is waited for.
    int timeoutSeconds = 60;
};

// The account named by "Default Mail Account"; empty fields when there is none.
MailAccount ReadDefaultMailAccount();
