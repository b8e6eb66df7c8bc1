/*
 * Loads real shared libraries through the Windows calls LoadLibraryA, GetProcAddress and
 * FreeLibrary, and calls functions found in them to show that the returned pointers work. Each
 * test loads its own module and releases it before it ends. The failure test reads GetLastError
 * straight after a failing call, before another call can replace the code.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Windows.h"

namespace {

using AnswerFunction = int (*)();

// The test library lies only beside this program, not on the library path,
// so finding it shows the program's folder is searched.
TEST(Library, WindowsNamesMapToTheSharedLibraryBesideTheProgram) {
    for (const char* name : {"TAVRELINTEST.DLL", "TavrelinTest.dll", "tavrelintest"}) {
        HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr) << name;
        auto answer = reinterpret_cast<AnswerFunction>(GetProcAddress(module, "TavrelinTestAnswer"));
        ASSERT_NE(answer, nullptr) << name;
        EXPECT_EQ(answer(), 42);
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST(Library, OtherNamesGoToTheLoaderAsGiven) {
    HMODULE module = LoadLibraryA("libc.so.6");
    ASSERT_NE(module, nullptr);
    auto length = reinterpret_cast<size_t (*)(const char*)>(GetProcAddress(module, "strlen"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("MAPI"), 4u);
    FreeLibrary(module);
}

TEST(Library, FailuresSetTheLastError) {
    // Cleared so that the code read below must come from the failing load.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("NOSUCHLIBRARY.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    HMODULE module = LoadLibraryA("TAVRELINTEST.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "MAPISendMail"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));
    // The line above already balanced the single load, so the stale handle must be refused.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(nullptr, "TavrelinTestAnswer"), nullptr);
}

}  // namespace
