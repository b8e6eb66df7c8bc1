// Libraries loaded at run time, on the dynamic loader.

#include <cctype>
#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>
#include <unordered_set>

#include "SysUtils.h"
#include "Windows.h"

// What an HMODULE points to: a record of its own around the dynamic loader's handle.
struct LoadedModule {
    void* handle;
};

namespace {

struct ModuleTable {
    std::mutex mutex;
    std::unordered_set<LoadedModule*> modules;
};

ModuleTable& Modules() {
    static auto* table = new ModuleTable;
    return *table;
}

// "MAPI32.DLL" and "mapi32" become "libmapi32.so"; anything else is the
// loader's business.
std::string SharedObjectName(const std::string& name) {
    // A name with a slash is a path and is used exactly as given.
    if (name.find('/') != std::string::npos) return name;
    std::string lower = LowerCase(name);
    std::string extension = ExtractFileExt(lower);
    if (extension == ".dll") return "lib" + lower.substr(0, lower.size() - 4) + ".so";
    if (extension.empty()) return "lib" + lower + ".so";
    return name;
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    // The link text comes back without a terminator, so the string is built from the returned
    // length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    return ExtractFilePath(std::string(path, static_cast<size_t>(length)));
}

void* OpenSharedObject(const std::string& fileName) {
    // A bare name is tried beside the program first; if it is absent or does not load there, the
    // loader's own search decides.
    if (fileName.find('/') == std::string::npos) {
        std::string besideProgram = ProgramFolder() + fileName;
        if (FileExists(besideProgram))
            if (void* handle = dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Looks the address up without reading through it, so a handle already freed is refused and not
// dereferenced.
bool IsLoaded(LoadedModule* module) {
    ModuleTable& table = Modules();
    std::lock_guard lock(table.mutex);
    return table.modules.count(module) != 0;
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = OpenSharedObject(SharedObjectName(name));
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Each successful load makes a new record, so a library loaded twice has two handles and each
    // needs its own FreeLibrary.
    auto* module = new LoadedModule{handle};
    ModuleTable& table = Modules();
    std::lock_guard lock(table.mutex);
    table.modules.insert(module);
    return module;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!IsLoaded(module) || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(module->handle, name);
    if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return symbol;
}

BOOL FreeLibrary(HMODULE module) {
    ModuleTable& table = Modules();
    {
        std::lock_guard lock(table.mutex);
        // The erase decides who closes: of two threads freeing the same handle, one goes on and
        // the other gets the error.
        if (table.modules.erase(module) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    // Runs outside the lock because closing may run the library's own cleanup code, which could
    // call back into these functions.
    dlclose(module->handle);
    delete module;
    return 1;
}
