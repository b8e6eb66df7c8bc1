/*
 * Checks the lists, string lists, owned components and assignable objects of Classes.h through
 * their return values, exceptions and events. Contents are compared as whole vectors or texts, so
 * a refused call can be shown to have changed nothing. Exception messages are matched word for
 * word in French, and a change of wording breaks these tests. The helper classes near the end make
 * hidden steps visible: one logs its name on destruction into a vector that must outlive it, and a
 * pair splits one copy between Assign on the target and AssignTo on the source.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Classes.h"

namespace {

// Copies the items so that a list can be compared with a vector in one expectation.
template <class T>
std::vector<T> Items(const TList<T>& list) {
    return std::vector<T>(list.begin(), list.end());
}

TEST(List, AddReturnsTheIndexAndEveryIndexIsChecked) {
    TList<int> list;
    EXPECT_EQ(list.Add(10), 0);
    EXPECT_EQ(list.Add(20), 1);
    // Inserting at an index equal to the count appends, so 2 is valid here. With three items the
    // limit is 3, and the insert at 4 below is refused.
    list.Insert(2, 30);
    try {
        list.Items(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "Indice de liste hors limites (3)");
    }
    EXPECT_THROW(list.Items(-1), EListError);
    EXPECT_THROW(list.Delete(3), EListError);
    EXPECT_THROW(list.Insert(4, 0), EListError);
    EXPECT_THROW(list.Exchange(0, 3), EListError);
    EXPECT_EQ(Items(list), (std::vector<int>{10, 20, 30}));
}

TEST(List, RemoveOfAnAbsentItemDoesNothing) {
    TList<int> list;
    list.Add(1);
    list.Add(2);
    list.Add(1);
    EXPECT_EQ(list.Remove(7), -1);
    EXPECT_EQ(list.Remove(1), 0);  // the first one
    EXPECT_EQ(Items(list), (std::vector<int>{2, 1}));
}

// The target index counts positions after the item has been taken out. Moving 'a' from 0 to 3
// leaves b c d and puts it at the end; moving it from 3 to 1 puts it between 'b' and 'c'.
TEST(List, MoveKeepsEveryItemEvenWhenTheTargetIsOutOfRange) {
    TList<char> list;
    for (char c : {'a', 'b', 'c', 'd'}) list.Add(c);
    list.Move(0, 3);
    EXPECT_EQ(Items(list), (std::vector<char>{'b', 'c', 'd', 'a'}));
    list.Move(3, 1);
    EXPECT_EQ(Items(list), (std::vector<char>{'b', 'a', 'c', 'd'}));
    // A refused target must leave the item where it was. Taking it out before checking the target
    // would lose 'b'.
    EXPECT_THROW(list.Move(0, 4), EListError);
    EXPECT_THROW(list.Move(4, 0), EListError);
    EXPECT_EQ(Items(list), (std::vector<char>{'b', 'a', 'c', 'd'}));
}

// Each LockList needs its own UnlockList: two are taken here, and the other thread gets in only
// after the second release.
TEST(ThreadList, TheLockIsRecursiveAndHoldsOtherThreadsOff) {
    TThreadList<int> list;
    TList<int>& locked = list.LockList();
    list.LockList();  // the same thread may take it again
    list.Add(1);      // and so may its own Add
    std::atomic<bool> added{false};
    std::thread other([&] {
        list.Add(2);
        added = true;
    });
    // The pause gives the other thread time to reach its Add. If it starts late the checks below
    // still pass, so a slow machine cannot make this test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(added);
    EXPECT_EQ(locked.Count(), 1);
    list.UnlockList();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(added);  // still held once
    list.UnlockList();
    // Waiting for the thread makes sure that its 2 is in the list before the same value is added
    // again.
    other.join();
    list.Add(2);  // already there: not added twice
    // The lock taken inside this expression stays held while the items are copied and is released
    // on the next line.
    EXPECT_EQ(Items(list.LockList()), (std::vector<int>{1, 2}));
    list.UnlockList();
}

TEST(StringList, TextEndsEveryLineWithCrLfAndSplitsAnyLineEnd) {
    TStringList lines;
    EXPECT_EQ(lines.Text(), "");
    lines.Add("a");
    lines.Add("");
    lines.Add("b");
    EXPECT_EQ(lines.Text(), "a\r\n\r\nb\r\n");

    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open another: "one\r\n" is one line, and "\r\n" alone
    // is one empty line. CR LF together count as a single end, while a lone CR or LF also counts
    // as one.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const Case& c : cases) {
        // SetText replaces the lines, which lets all cases use the same list.
        lines.SetText(c.text);
        std::vector<std::string> got;
        for (int i = 0; i < lines.Count(); ++i) got.push_back(lines.Strings(i));
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST(StringList, AssignCopiesTheLinesAndRefusesOtherClasses) {
    TStringList source;
    source.SetText("x@y.fr\r\nz@y.fr");
    TStringList copy;
    copy.Add("old");
    copy.Assign(&source);
    // Changing the source afterwards shows that the copy holds its own strings.
    source.Put(0, "changed");
    EXPECT_EQ(copy.Text(), "x@y.fr\r\nz@y.fr\r\n");
    // Assigning a list to itself must keep its lines; clearing first and copying afterwards would
    // leave none.
    copy.Assign(&copy);
    EXPECT_EQ(copy.Count(), 2);

    TComponent component;
    try {
        copy.Assign(&component);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Impossible d'assigner un TComponent à un TStringList");
    }
    try {
        copy.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Impossible d'assigner un nil à un TStringList");
    }
    // Neither refused Assign may clear the list on its way to raising.
    EXPECT_EQ(copy.Count(), 2);
}

TEST(StringList, FindsWithoutRegardToCaseAndKeepsSortedOrder) {
    TStringList lines;
    lines.SetText("Moi@Exemple.fr\r\ntoi@exemple.fr");
    EXPECT_EQ(lines.IndexOf("MOI@exemple.FR"), 0);
    EXPECT_EQ(lines.IndexOf("lui"), -1);
    // From here on Add returns the place where the line was sorted in, not the end. Case is
    // ignored in the order too: by character code "Z" would come before "b", but here it goes
    // last, at index 3.
    lines.SetSorted(true);
    EXPECT_EQ(lines.Add("b"), 0);
    EXPECT_EQ(lines.Add("Z"), 3);
    EXPECT_EQ(lines.Text(), "b\r\nMoi@Exemple.fr\r\ntoi@exemple.fr\r\nZ\r\n");
}

TEST(StringList, OnChangeCanBeSetReadAndCleared) {
    TStringList lines;
    int changes = 0;
    TObject* sender = nullptr;
    lines.OnChange = [&](TObject* s) {
        ++changes;
        sender = s;
    };
    // The event tests as true only while a handler is set; assigning nullptr below clears it and
    // further changes go unreported.
    EXPECT_TRUE(static_cast<bool>(lines.OnChange));
    lines.Add("a");
    lines.Put(0, "b");
    lines.Delete(0);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(sender, &lines);
    lines.OnChange = nullptr;
    EXPECT_FALSE(static_cast<bool>(lines.OnChange));
    lines.Add("c");
    EXPECT_EQ(changes, 3);
}

TEST(StringList, SavesAndLoadsThroughStreams) {
    TStringList lines;
    lines.SetText("un\r\ndeux");
    TMemoryStream stream;
    lines.SaveToStream(stream);
    // 2 + 2 for "un" and its line end, 4 + 2 for "deux": the last line gets a CR LF as well,
    // although the text set had none.
    EXPECT_EQ(stream.Size(), 10);
    // Saving leaves the position behind the text, so it goes back to the start before loading.
    stream.SetPosition(0);
    TStringList back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.Text(), lines.Text());
}

// Counts its own destruction.
class Tracked : public TComponent {
public:
    Tracked(TComponent* owner, std::vector<std::string>& freed, std::string name)
        : TComponent(owner), freed_(freed) { SetName(std::move(name)); }
    // This body runs before the TComponent part is destroyed, so the name can still be read, and
    // an owner logs itself ahead of the components it owns.
    ~Tracked() override { freed_.push_back(Name()); }

private:
    std::vector<std::string>& freed_;
};

TEST(Component, AnOwnerFreesWhatItOwnsNewestFirst) {
    std::vector<std::string> freed;
    auto* form = new Tracked(nullptr, freed, "Form");
    auto* panel = new Tracked(form, freed, "Panel1");
    // No pointer is kept: the owner given to the constructor will free it.
    new Tracked(form, freed, "Button1");
    auto* gone = new Tracked(form, freed, "Label1");
    EXPECT_EQ(form->ComponentCount(), 3);
    EXPECT_EQ(form->FindComponent("button1")->Name(), "Button1");
    EXPECT_EQ(panel->Owner(), form);

    delete gone;  // leaves its owner's list
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->FindComponent("Label1"), nullptr);
    EXPECT_THROW(form->Components(2), EListError);

    delete form;  // its own destructor body runs first, then the owned ones go
    EXPECT_EQ(freed, (std::vector<std::string>{"Label1", "Form", "Button1", "Panel1"}));
}

// The vector is declared before both owners and so is destroyed after them. It is still there when
// the second owner frees the child at the end of the test.
TEST(Component, InsertComponentMovesOwnership) {
    std::vector<std::string> freed;
    TComponent first, second;
    auto* child = new Tracked(&first, freed, "Child");
    second.InsertComponent(child);
    EXPECT_EQ(child->Owner(), &second);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.Components(0), child);
}

// A persistent pair that only knows how to copy one way, through AssignTo.
class Source : public TPersistent {
public:
    std::string ClassName() const override { return "TSource"; }
    int value = 5;

protected:
    void AssignTo(TPersistent* dest) const override;
};

class Target : public TPersistent {
public:
    std::string ClassName() const override { return "TTarget"; }
    int value = 0;
};

// Copies only into a Target. Other classes go on to the base method, which raises the conversion
// error.
void Source::AssignTo(TPersistent* dest) const {
    if (auto* target = dynamic_cast<Target*>(dest)) {
        target->value = value;
        return;
    }
    TPersistent::AssignTo(dest);
}

TEST(Persistent, AssignFallsBackToTheSourcesAssignToThenRaises) {
    Source source;
    Target target;
    target.Assign(&source);  // Target knows nothing of Source: the source copies itself
    EXPECT_EQ(target.value, 5);

    Source other;
    try {
        // Target has no AssignTo of its own, so the base one raises. The message names the source
        // first and the destination second.
        other.Assign(&target);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Impossible d'assigner un TTarget à un TSource");
    }
}

}  // namespace
