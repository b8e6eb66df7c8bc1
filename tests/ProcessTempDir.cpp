// Linked into every test program: the process gets a scratch folder of its
// own, named in TEST_TMPDIR, which testing::TempDir() answers. CTest runs the
// tests of one program as parallel processes, and tests that write a file of
// a fixed name under the shared /tmp would otherwise race each other (and any
// other checkout's test run on the same machine).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class TProcessTempDir {
public:
    TProcessTempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tavrelin-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;  // TempDir() falls back to the shared folder
        path_ = pattern;
        setenv("TEST_TMPDIR", path_.c_str(), 1);
    }
    ~TProcessTempDir() {
        // A forked child that exits normally must not take its parent's folder.
        if (path_.empty() || getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::string path_;
    pid_t owner_ = getpid();
};

const TProcessTempDir processTempDir;

}  // namespace
