// A mail client that only records what it is handed: the records of the last
// call, the flags, and which account was the default while it ran.

#include <string>
#include <vector>

#include "FakeMailClient.h"
#include "MAPI.h"
#include "Registry.h"

namespace {

// The single record of the library. It is overwritten in place, so a pointer obtained from it once
// shows the newest call for as long as the library stays loaded.
RecordedSend recorded;
ULONG nextResult = 0;

std::string Text(const char* text) { return text != nullptr ? text : "<none>"; }

}  // namespace

extern "C" __attribute__((visibility("default"))) ULONG MAPISendMail(LHANDLE session, uintptr_t, MapiMessage* message,
                                                                    FLAGS flags, ULONG reserved) {
    // Starting from a fresh record drops the recipients and files of the previous call, to which
    // the loops below would otherwise append.
    recorded = RecordedSend{};
    recorded.calls = 1;
    recorded.session = session;
    recorded.flags = flags;
    recorded.reserved = reserved;
    recorded.subject = Text(message->lpszSubject);
    recorded.noteText = Text(message->lpszNoteText);
    recorded.originatorSet = message->lpOriginator != nullptr;
    recorded.filesArrayPassed = message->lpFiles != nullptr;
    for (ULONG i = 0; i < message->nRecipCount; ++i) {
        const MapiRecipDesc& r = message->lpRecips[i];
        recorded.recipients.push_back({r.ulRecipClass, Text(r.lpszName), Text(r.lpszAddress)});
    }
    for (ULONG i = 0; i < message->nFileCount; ++i) {
        const MapiFileDesc& f = message->lpFiles[i];
        recorded.files.push_back({f.nPosition, f.flFlags, Text(f.lpszPathName), Text(f.lpszFileName)});
    }
    // The default account is read while the call is still running, because the sender may put the
    // old one back once it returns. If the key cannot be opened, the field stays empty.
    TRegistry registry;
    if (registry.OpenKeyReadOnly("\\Software\\Microsoft\\Internet Account Manager"))
        recorded.defaultAccountDuringSend = registry.ReadString("Default Mail Account");
    return nextResult;
}

extern "C" __attribute__((visibility("default"))) const RecordedSend* FakeMailClientLastSend() { return &recorded; }
extern "C" __attribute__((visibility("default"))) void FakeMailClientSetResult(ULONG result) { nextResult = result; }
