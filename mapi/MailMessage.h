#pragma once
// One outgoing mail as the stand-in mail client sees it, and its MIME form.

#include <cstdint>
#include <string>
#include <vector>

struct MailAttachment {
    std::string path;
    std::string fileName;
    std::vector<uint8_t> bytes;
};

struct OutgoingMail {
    std::string fromAddress;
    std::string fromName;
    std::vector<std::string> to, cc, bcc;
    std::string subject;
    std::string body;
    std::vector<MailAttachment> attachments;
};

// A bare address (local@domain) with nothing that could end a header line
// or an SMTP command: no controls, blanks, brackets, quotes or separators.
bool IsValidMailAddress(const std::string& address);

std::string EncodeBase64(const uint8_t* data, size_t size, size_t lineLength = 76);
// An RFC 2047 encoded word when the text is not plain printable ASCII.
std::string EncodeHeaderText(const std::string& text);
std::string ContentTypeForFile(const std::string& fileName);

// The whole message, lines ended by CR LF. The Bcc header is written only when
// `withBcc` is set (for a submitter that removes it, as sendmail -t does).
std::string BuildMimeMessage(const OutgoingMail& mail, const std::string& date, const std::string& messageId,
                             const std::string& boundary, bool withBcc);

// "Mon, 21 Dec 2026 18:12:21 +0000" for the current time.
std::string CurrentMailDate();
std::string NewMessageId(const std::string& domain);
// Letters, digits and '.' only: good for MIME boundaries and message ids.
std::string RandomToken();
