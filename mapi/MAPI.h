#pragma once
// The Simple MAPI records, constants and entry point, as the published
// interface defines them: what a program hands to "MAPISendMail".

#include <cstdint>

using ULONG = uint32_t;
using FLAGS = uint32_t;
using LHANDLE = uintptr_t;

struct MapiRecipDesc {
    ULONG ulReserved;
    ULONG ulRecipClass;  // MAPI_ORIG, MAPI_TO, MAPI_CC or MAPI_BCC
    char* lpszName;
    char* lpszAddress;   // "SMTP:" followed by the address
    ULONG ulEIDSize;
    void* lpEntryID;
};

struct MapiFileDesc {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;     // 0xFFFFFFFF: no place in the note text
    char* lpszPathName;
    char* lpszFileName;
    void* lpFileType;
};

struct MapiMessage {
    ULONG ulReserved;
    char* lpszSubject;
    char* lpszNoteText;
    char* lpszMessageType;
    char* lpszDateReceived;
    char* lpszConversationID;
    FLAGS flFlags;
    MapiRecipDesc* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDesc* lpRecips;
    ULONG nFileCount;
    MapiFileDesc* lpFiles;
};

inline constexpr ULONG MAPI_ORIG = 0, MAPI_TO = 1, MAPI_CC = 2, MAPI_BCC = 3;
inline constexpr FLAGS MAPI_LOGON_UI = 0x01, MAPI_NEW_SESSION = 0x02, MAPI_DIALOG = 0x08;

inline constexpr ULONG SUCCESS_SUCCESS = 0, MAPI_USER_ABORT = 1, MAPI_E_FAILURE = 2, MAPI_E_LOGIN_FAILURE = 3,
                       MAPI_E_INSUFFICIENT_MEMORY = 5, MAPI_E_TOO_MANY_FILES = 9, MAPI_E_TOO_MANY_RECIPIENTS = 10,
                       MAPI_E_ATTACHMENT_NOT_FOUND = 11, MAPI_E_ATTACHMENT_OPEN_FAILURE = 12,
                       MAPI_E_UNKNOWN_RECIPIENT = 14, MAPI_E_BAD_RECIPTYPE = 15, MAPI_E_TEXT_TOO_LARGE = 18,
                       MAPI_E_INVALID_MESSAGE = 17;

extern "C" {
using LPMAPISENDMAIL = ULONG (*)(LHANDLE session, uintptr_t uiParam, MapiMessage* message, FLAGS flags,
                                 ULONG reserved);
__attribute__((visibility("default"))) ULONG MAPISendMail(LHANDLE session, uintptr_t uiParam, MapiMessage* message, FLAGS flags, ULONG reserved);
}
