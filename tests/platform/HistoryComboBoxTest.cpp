// The history combo box's registry layout: values H0..H8 under the key, the
// most recent first.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Forms.h"
#include "Hstcbo.h"
#include "Registry.h"

namespace {

// Runs THistoryComboBox against a registry key and checks both the list it shows and the values it
// stores. WriteValues plants values through its own TRegistry, a test then calls LoadHistory or
// SaveHistory on box_, and Items and StoredValues turn the two sides into plain vectors to
// compare. SetUp goes first, since it points XDG_CONFIG_HOME at a new folder and gives the box its
// key.
class HistoryComboBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The last argument 0 keeps a platform that the environment has already chosen.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
    void SetUp() override {
        char pattern[] = "/tmp/tavrelin-history-XXXXXX";
        // mkdtemp fills in the X's in place, so the pattern must be a writable array. The 1
        // replaces the folder left by the test before.
        setenv("XDG_CONFIG_HOME", mkdtemp(pattern), 1);
        box_.SetKey("Tavrelin\\MailFrom");
    }

    static void WriteValues(const std::vector<std::pair<std::string, std::string>>& values) {
        TRegistry registry;
        // A failed ASSERT returns from this helper only; the calling test still runs on.
        ASSERT_TRUE(registry.OpenKey("\\Tavrelin\\MailFrom", true));
        for (const auto& [name, value] : values) registry.WriteString(name, value);
    }

    static std::vector<std::string> StoredValues() {
        TRegistry registry;
        std::vector<std::string> values;
        // A key that cannot be opened reads as no values at all.
        if (!registry.OpenKeyReadOnly("\\Tavrelin\\MailFrom")) return values;
        TStringList names;
        registry.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) values.push_back(names.Strings(i) + "=" + registry.ReadString(names.Strings(i)));
        return values;
    }

    std::vector<std::string> Items() {
        std::vector<std::string> items;
        for (int i = 0; i < box_.Items().Count(); ++i) items.push_back(box_.Items().Strings(i));
        return items;
    }

    THistoryComboBox box_{nullptr};
};

}  // namespace

TEST_F(HistoryComboBoxTest, LoadStopsAtTheFirstGapAndLeavesTheTextEmpty) {
    WriteValues({{"H0", "a@example.org"}, {"H1", "b@example.org"}, {"H3", "d@example.org"}});
    // Typed first, so that the empty text below is the work of LoadHistory and not the initial
    // state.
    box_.SetText("typed");
    box_.LoadHistory();
    EXPECT_EQ(Items(), (std::vector<std::string>{"a@example.org", "b@example.org"}));
    EXPECT_EQ(box_.Text(), "");

    box_.SaveHistory();  // the key is written anew, so H3 is gone
    EXPECT_EQ(StoredValues(), (std::vector<std::string>{"H0=a@example.org", "H1=b@example.org"}));
}

TEST_F(HistoryComboBoxTest, SaveMovesTheTextToTheFrontAndKeepsNine) {
    std::vector<std::pair<std::string, std::string>> nine;
    for (int i = 0; i < 9; ++i) nine.emplace_back("H" + std::to_string(i), "m" + std::to_string(i) + "@example.org");
    WriteValues(nine);
    box_.LoadHistory();
    // m4 is already listed, so it moves instead of being added: m0 to m3 each go down one place,
    // and m5 to m8 stay where they are.
    box_.SetText("m4@example.org");
    box_.SaveHistory();
    EXPECT_EQ(StoredValues(), (std::vector<std::string>{"H0=m4@example.org", "H1=m0@example.org", "H2=m1@example.org",
                                                        "H3=m2@example.org", "H4=m3@example.org", "H5=m5@example.org",
                                                        "H6=m6@example.org", "H7=m7@example.org",
                                                        "H8=m8@example.org"}));
    // A text not yet listed pushes all nine down by one, and m8 drops off the end.
    box_.SetText("new@example.org");
    box_.SaveHistory();
    EXPECT_EQ(Items().size(), 9u);
    EXPECT_EQ(Items().front(), "new@example.org");
    EXPECT_EQ(Items().back(), "m7@example.org");
    EXPECT_EQ(box_.Text(), "new@example.org");
}

TEST_F(HistoryComboBoxTest, CaseMattersAndAnEmptyTextChangesNothing) {
    box_.SetText("A@example.org");
    box_.SaveHistory();
    box_.SetText("a@example.org");
    box_.SaveHistory();
    EXPECT_EQ(Items(), (std::vector<std::string>{"a@example.org", "A@example.org"}));
    box_.SetText("");
    box_.SaveHistory();
    EXPECT_EQ(StoredValues(), (std::vector<std::string>{"H0=a@example.org", "H1=A@example.org"}));
}

TEST_F(HistoryComboBoxTest, AValueOfAnotherTypeRaisesOnLoad) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Tavrelin\\MailFrom", true));
    registry.WriteString("H0", "a@example.org");
    // H0 is a proper string, so the error has to name H1, the value that stopped the load.
    registry.WriteInteger("H1", 7);
    try {
        box_.LoadHistory();
        FAIL();
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Type de données incorrect pour 'H1'");
    }
}
