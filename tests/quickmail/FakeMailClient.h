/*
 * Plain records that own copies of the strings passed to the client, so they outlive the message.
 * Recipients and files have memberwise equality, which lets a test compare whole vectors in one
 * expectation.
 */
#pragma once
// What the fake mail client recorded of its last call.

#include <cstdint>
#include <string>
#include <vector>

struct RecordedRecipient {
    uint32_t recipientClass;
    std::string name, address;
    bool operator==(const RecordedRecipient&) const = default;
};

struct RecordedFile {
    uint32_t position, flags;
    std::string pathName, fileName;
    bool operator==(const RecordedFile&) const = default;
};

struct RecordedSend {
    int calls = 0;
    uintptr_t session = 0;
    uint32_t flags = 0, reserved = 0;
    std::string subject, noteText;
    bool originatorSet = false, filesArrayPassed = false;
    std::vector<RecordedRecipient> recipients;
    std::vector<RecordedFile> files;
    std::string defaultAccountDuringSend;
};
