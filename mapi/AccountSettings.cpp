#include "AccountSettings.h"

#include "Registry.h"

namespace {

const char* const BaseKey = "\\Software\\Microsoft\\Internet Account Manager";

std::string AccountKey(const std::string& name) { return std::string(BaseKey) + "\\Accounts\\" + name; }

// A value the mail client may keep as a string or as a number.
int ReadNumber(TRegistry& registry, const std::string& name, int fallback) {
    // The stored type decides how to read: the text "587" and the number 587 give the same port,
    // and text that is no number gives the fallback.
    switch (registry.GetDataType(name)) {
        case TRegDataType::rdInteger: return registry.ReadInteger(name);
        case TRegDataType::rdString: return StrToIntDef(registry.ReadString(name), fallback);
        default: return fallback;
    }
}

std::string ReadText(TRegistry& registry, const std::string& name) {
    TRegDataType type = registry.GetDataType(name);
    return type == TRegDataType::rdString || type == TRegDataType::rdExpandString ? registry.ReadString(name) : "";
}

}  // namespace

MailAccount ReadDefaultMailAccount() {
    MailAccount account;
    TRegistry registry(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(BaseKey)) return account;
    std::string name = ReadText(registry, "Default Mail Account");
    if (name.empty() || !registry.OpenKeyReadOnly(AccountKey(name))) return account;
    account.address = Trim(ReadText(registry, "SMTP Email Address"));
    account.displayName = ReadText(registry, "SMTP Display Name");
    account.server = Trim(ReadText(registry, "SMTP Server"));
    account.port = ReadNumber(registry, "SMTP Port", 25);
    if (account.port <= 0 || account.port > 65535) account.port = 25;
    account.timeoutSeconds = ReadNumber(registry, "SMTP Timeout", 60);
    if (account.timeoutSeconds <= 0 || account.timeoutSeconds > 3600) account.timeoutSeconds = 60;
    account.secure = ReadNumber(registry, "SMTP Secure Connection", 0) != 0;
    return account;
}

bool WriteDefaultMailAccount(const std::string& name, const MailAccount& account) {
    TRegistry registry(HKEY_CURRENT_USER);
    if (!registry.OpenKey(AccountKey(name), true)) return false;
    registry.WriteString("Account Name", name);
    registry.WriteString("SMTP Email Address", account.address);
    if (account.displayName.empty()) registry.DeleteValue("SMTP Display Name");
    else registry.WriteString("SMTP Display Name", account.displayName);
    registry.WriteString("SMTP Server", account.server);
    registry.WriteInteger("SMTP Port", account.port);
    registry.WriteInteger("SMTP Timeout", account.timeoutSeconds);
    registry.WriteInteger("SMTP Secure Connection", account.secure ? 1 : 0);
    if (!registry.OpenKey(BaseKey, true)) return false;
    registry.WriteString("Default Mail Account", name);
    return true;
}
