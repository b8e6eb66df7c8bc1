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
    // "SMTP Secure Connection" not 0: the mail goes only over TLS
    // (STARTTLS), never in the clear, with the login it may carry.
    bool secure = false;
};

// The account named by "Default Mail Account"; empty fields when there is none.
MailAccount ReadDefaultMailAccount();

// Writes the account under "\Accounts\<name>" (its other values, and the
// other accounts, stay) and makes it the default; false when the settings
// store cannot be opened, and a failed write raises the registry's error.
// `name` names a key: it holds no backslash.
bool WriteDefaultMailAccount(const std::string& name, const MailAccount& account);
