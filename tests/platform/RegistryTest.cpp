/*
 * Exercises TRegistry against a real database file, with the configuration folder redirected to a
 * fresh temporary one before each test and the environment put back afterwards. The tests open or
 * create keys, write values under the current key and read them back. Where visibility matters, a
 * second TRegistry object or a second process works on the same store, so what one writes has to
 * be found by another. Expected error texts are compared literally, in French.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "Registry.h"

namespace {

// Every test gets its own configuration folder; the user's real registry is
// never touched.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tavrelin-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Both variables are saved before the first setenv, since saving afterwards would record
        // the test's own values.
        SaveVariable("XDG_CONFIG_HOME", savedConfig_);
        SaveVariable("HOME", savedHome_);
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        // HOME is restored as well because the path test below overwrites it.
        RestoreVariable("XDG_CONFIG_HOME", savedConfig_);
        RestoreVariable("HOME", savedHome_);
        std::filesystem::remove_all(folder_);
    }

    // Leaves saved empty when the variable is unset, which differs from a variable set to an empty
    // string. The text is copied because a later setenv may invalidate the pointer from getenv.
    static void SaveVariable(const char* name, std::optional<std::string>& saved) {
        if (const char* value = std::getenv(name)) saved = value;
    }
    static void RestoreVariable(const char* name, const std::optional<std::string>& saved) {
        // An empty optional means the variable did not exist, so it is removed again instead of
        // being set to "".
        if (saved) setenv(name, saved->c_str(), 1);
        else unsetenv(name);
    }

    static std::string Lines(TStrings& strings) { return strings.Text(); }

    std::string folder_;
    std::optional<std::string> savedConfig_, savedHome_;
};

TEST_F(Registry, TheDatabaseLivesInTheUsersConfigurationFolder) {
    // The path follows the environment at each call: the same process gets a different answer
    // after every change below.
    EXPECT_EQ(TRegistry::DatabasePath(), folder_ + "/tavrelin/registry.db");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Tavrelin\\MailFrom", true));
    registry.WriteString("H0", "a@b.fr");
    // Checked after a write, so the folder "tavrelin" and the file must both have been made on
    // demand inside the empty temporary folder.
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/tavrelin/registry.db"));

    setenv("HOME", "/home/someone", 1);
    // An empty or relative XDG_CONFIG_HOME counts as unset, and the path falls back to .config
    // under HOME.
    for (const char* unusable : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ(TRegistry::DatabasePath(), "/home/someone/.config/tavrelin/registry.db") << unusable;
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TRegistry::DatabasePath(), "/home/someone/.config/tavrelin/registry.db");
}

TEST_F(Registry, KeysOpenAbsoluteOrRelativeAndCreateOnlyWhenAsked) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.OpenKey("\\Software\\Missing", false));
    // The failed open must not have created the key as a side effect, nor left it current.
    EXPECT_FALSE(registry.KeyExists("\\Software\\Missing"));
    EXPECT_FALSE(registry.HasCurrentKey());

    ASSERT_TRUE(registry.OpenKey("\\Software\\Microsoft\\Internet Account Manager", true));
    // The current path drops the leading backslash and keeps the letter case it was opened with.
    EXPECT_EQ(registry.CurrentPath(), "Software\\Microsoft\\Internet Account Manager");
    ASSERT_TRUE(registry.OpenKey("Accounts\\00000001", true));  // relative to the current key
    EXPECT_EQ(registry.CurrentPath(), "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001");
    registry.WriteString("SMTP Email Address", "moi@exemple.fr");

    TRegistry other;
    EXPECT_TRUE(other.KeyExists("\\SOFTWARE\\microsoft\\internet account manager\\ACCOUNTS"));
    // No key is current in this object yet, so a path without a leading backslash starts at the
    // root.
    ASSERT_TRUE(other.OpenKeyReadOnly("software\\Microsoft\\Internet Account Manager\\Accounts\\00000001"));
    EXPECT_EQ(other.ReadString("smtp email address"), "moi@exemple.fr");

    // Changing the root also drops the current key, as that key belonged to the previous tree.
    other.SetRootKey(HKEY_LOCAL_MACHINE);  // another tree
    EXPECT_FALSE(other.HasCurrentKey());
    EXPECT_FALSE(other.KeyExists("\\Software\\Microsoft"));
}

TEST_F(Registry, SubkeysListInNameOrderAndDeleteWithEverythingBelow) {
    TRegistry registry;
    // Creating "c\deep" makes the intermediate key c too; the next line opens c without asking for
    // creation.
    for (const char* name : {"b", "A", "c\\deep"}) ASSERT_TRUE(registry.CreateKey("\\Accounts\\" + std::string(name)));
    ASSERT_TRUE(registry.OpenKey("\\Accounts\\c", false));
    // Gives c a value of its own, so that the recreated key further down can be shown to start
    // empty.
    registry.WriteInteger("n", 1);

    TStringList names;
    ASSERT_TRUE(registry.OpenKey("\\Accounts", false));
    EXPECT_TRUE(registry.HasSubKeys());
    registry.GetKeyNames(names);
    // Created as b, A, c but listed as A, b, c. Only direct children appear, so "deep" is absent.
    EXPECT_EQ(Lines(names), "A\r\nb\r\nc\r\n");

    // The name is relative to the current key \Accounts and matches c despite its case. The second
    // deletion below returns false because nothing is left to delete.
    EXPECT_TRUE(registry.DeleteKey("C"));
    EXPECT_FALSE(registry.KeyExists("c\\deep"));
    EXPECT_FALSE(registry.DeleteKey("c"));
    ASSERT_TRUE(registry.OpenKey("\\Accounts\\c", true));
    EXPECT_FALSE(registry.ValueExists("n"));  // a new key holds nothing of the old one
    EXPECT_FALSE(registry.DeleteKey("\\"));   // the root stays
}

TEST_F(Registry, StringsIntegersAndBinaryDataRoundTrip) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Tavrelin\\Values", true));
    registry.WriteString("H0", "Zoé@exemple.fr");
    registry.WriteExpandString("Path", "%HOME%\\x");
    // The length is given because a plain C string would stop at the NUL: 6 bytes, the NUL and 5
    // more make 12.
    registry.WriteString("Cut", std::string("before\0after", 12));
    registry.WriteInteger("Count", -5);
    const uint8_t bytes[] = {0, 1, 2, 255};
    registry.WriteBinaryData("Blob", bytes, sizeof bytes);
    registry.WriteString("h0", "dernier@exemple.fr");  // same value: names ignore case

    EXPECT_EQ(registry.ReadString("H0"), "dernier@exemple.fr");
    EXPECT_EQ(registry.ReadString("Path"), "%HOME%\\x");  // never expanded
    EXPECT_EQ(registry.ReadString("Cut"), "before");       // up to the first NUL
    EXPECT_EQ(registry.ReadString("Missing"), "");
    EXPECT_EQ(registry.ReadInteger("COUNT"), -5);
    uint8_t back[8] = {};
    // The result is the number of bytes stored, 4, and not the buffer's 8.
    EXPECT_EQ(registry.ReadBinaryData("Blob", back, sizeof back), 4);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    EXPECT_EQ(registry.ReadBinaryData("Missing", back, sizeof back), 0);

    EXPECT_EQ(registry.GetDataType("Path"), TRegDataType::rdExpandString);
    EXPECT_EQ(registry.GetDataType("Count"), TRegDataType::rdInteger);
    EXPECT_EQ(registry.GetDataSize("Blob"), 4);
    // -1 marks a missing value, so it cannot be mistaken for a value with no data.
    EXPECT_EQ(registry.GetDataSize("Missing"), -1);

    TStringList names;
    // Values list in the order they were first written, unlike subkeys, which are sorted. H0 keeps
    // its first spelling although it was rewritten as h0.
    registry.GetValueNames(names);
    EXPECT_EQ(names.Text(), "H0\r\nPath\r\nCut\r\nCount\r\nBlob\r\n");  // rewriting keeps the place
    EXPECT_TRUE(registry.DeleteValue("cut"));
    EXPECT_FALSE(registry.DeleteValue("cut"));
    EXPECT_FALSE(registry.ValueExists("Cut"));
}

TEST_F(Registry, WrongTypesAndFailedWritesRaiseThePlatformsMessages) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Tavrelin\\MailFrom", true));
    registry.WriteInteger("H0", 3);
    registry.WriteString("H1", "x");
    // Two bytes for a value of four: a buffer that is too small raises an error and is not filled
    // with a truncated value.
    uint8_t small[2];
    registry.WriteBinaryData("H2", "abcd", 4);
    struct Case {
        std::function<void()> action;
        const char* message;
    };
    // H9 does not exist. Reading it as an integer raises, whereas ReadString gives an empty string
    // for a missing value.
    const Case cases[] = {
        {[&] { registry.ReadString("H0"); }, "Type de données incorrect pour 'H0'"},
        {[&] { registry.ReadInteger("H1"); }, "Type de données incorrect pour 'H1'"},
        {[&] { registry.ReadInteger("H9"); }, "Type de données incorrect pour 'H9'"},
        {[&] { registry.ReadBinaryData("H1", small, 2); }, "Type de données incorrect pour 'H1'"},
        {[&] { registry.ReadBinaryData("H2", small, 2); }, "Type de données incorrect pour 'H2'"},
    };
    for (const Case& c : cases) {
        try {
            c.action();
            // Reached when nothing was thrown. This failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << c.message;
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }

    TRegistry closed;
    TRegistry readOnly;
    ASSERT_TRUE(readOnly.OpenKeyReadOnly("\\Tavrelin\\MailFrom"));
    // Writing with no key open and writing through a read-only key must fail with the same
    // message.
    for (TRegistry* target : {&closed, &readOnly}) {
        try {
            target->WriteString("Default Mail Account", "x");
            ADD_FAILURE();
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), "Echec à la définition des données pour 'Default Mail Account'");
        }
    }
    // The refused write leaves the key open and readable.
    EXPECT_EQ(readOnly.ReadInteger("H0"), 3);
}

TEST_F(Registry, AKeyDeletedWhileOpenReadsEmptyAndRefusesWrites) {
    TRegistry holder;
    ASSERT_TRUE(holder.OpenKey("\\Tavrelin\\Mailto", true));
    holder.WriteString("H0", "a@b.fr");

    TRegistry deleter;
    // The deletion succeeds although another object still has this key open.
    ASSERT_TRUE(deleter.DeleteKey("Tavrelin\\Mailto"));

    // Reads through the dead key behave as if the value were missing, while a write raises, so no
    // data is lost silently.
    EXPECT_FALSE(holder.ValueExists("H0"));
    EXPECT_EQ(holder.ReadString("H0"), "");
    EXPECT_THROW(holder.WriteString("H0", "c@d.fr"), ERegistryException);
    EXPECT_FALSE(holder.OpenKey("Sub", true));  // nothing grows under a dead key
    EXPECT_FALSE(deleter.KeyExists("\\Tavrelin\\Mailto"));

    ASSERT_TRUE(holder.OpenKey("\\Tavrelin\\Mailto", true));  // opening afresh makes it anew
    holder.WriteString("H0", "c@d.fr");
    ASSERT_TRUE(deleter.OpenKey("\\Tavrelin\\Mailto", false));
    EXPECT_EQ(deleter.ReadString("H0"), "c@d.fr");
}

// Two processes write hundreds of values each into the same key at once.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int PerProcess = 300;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        // Each child builds its own TRegistry after the fork, so the two processes share the
        // database file and no object.
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            bool ok = true;
            try {
                TRegistry registry;
                // Either child may arrive first, so both ask for creation and both must succeed.
                ok = registry.OpenKey("\\Tavrelin\\Shared", true);
                // Names carry the child's number and cannot collide. The value identifies the
                // writer as well: P1_5 holds 5 * 2 + 1 = 11.
                for (int i = 0; ok && i < PerProcess; ++i)
                    registry.WriteInteger("P" + std::to_string(child) + "_" + std::to_string(i), i * 2 + child);
            } catch (...) {
                // An exception leaving the test body would be caught by the framework, and the
                // child would go on running tests as a second copy of the parent.
                ok = false;
            }
            // _exit ends the child here without running exit handlers or flushing stdio buffers
            // inherited from the parent.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WIFEXITED comes first because the exit status has meaning only for a normal exit, not
        // for a death by signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Tavrelin\\Shared", false));
    TStringList names;
    registry.GetValueNames(names);
    // 2 * 300 = 600 names: a lost update would lower the count, and the loop below would then show
    // which value is gone.
    EXPECT_EQ(names.Count(), 2 * PerProcess);
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < PerProcess; ++i)
            ASSERT_EQ(registry.ReadInteger("P" + std::to_string(child) + "_" + std::to_string(i)), i * 2 + child);
}

}  // namespace
