#include "Windows.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

std::string SysErrorMessage(DWORD error) {
    // The texts of the codes this platform sets; none for the others, nor
    // for success, which no error box should show.
    switch (error) {
    case ERROR_INVALID_HANDLE: return "Descripteur non valide.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Espace de stockage insuffisant pour traiter cette commande.";
    case ERROR_INVALID_PARAMETER: return "Paramètre incorrect.";
    case ERROR_MOD_NOT_FOUND: return "Le module spécifié est introuvable.";
    case ERROR_PROC_NOT_FOUND: return "La procédure spécifiée est introuvable.";
    default: return "";
    }
}
