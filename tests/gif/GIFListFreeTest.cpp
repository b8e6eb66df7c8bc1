// Freeing the lists of a GIF picture: frames and extensions take themselves
// out of their list when they go, so a list that is being cleared must not
// make each of them search it again (200 000 frames took ten seconds to
// free). bench/gif_free_bench.cpp times the same.

#include <gtest/gtest.h>

#include "GIFModelTestSupport.h"

using namespace gifmodel;

namespace {

// An item that, like frames and extensions, removes itself from its list
// when it is freed, and notes how many items that list still held then.
class SelfRemovingItem : public TGIFItem {
public:
    SelfRemovingItem(TGIFList& list, std::vector<int>& seen) : TGIFItem(nullptr), list_(list), seen_(seen) {}
    ~SelfRemovingItem() override {
        seen_.push_back(list_.ItemCount());
        list_.RemoveItem(this);
    }
    void SaveToStream(TStream&) override {}
    void LoadFromStream(TStream&) override {}

private:
    TGIFList& list_;
    std::vector<int>& seen_;
};

// A list of such items: the frame and extension lists' own ItemAt would
// take them for frames or extensions.
class SelfRemovingList : public TGIFList {
public:
    SelfRemovingList() : TGIFList(nullptr) {}
    void FetchItems(TStream&, TObject*) override {}
};

}  // namespace

TEST(GIFListFree, ClearingFreesEveryItemInOrderWithTheListAlreadyEmpty) {
    std::vector<int> seen;
    SelfRemovingList list;
    for (int i = 0; i < 5; ++i) list.AddItem(new SelfRemovingItem(list, seen));
    list.ClearItems();
    EXPECT_EQ(list.ItemCount(), 0);
    // Each item found nothing left to search for itself.
    EXPECT_EQ(seen, (std::vector<int>(5, 0)));
    // Deleting one item still takes it out of the list and frees it.
    std::vector<int> more;
    SelfRemovingList other;
    for (int i = 0; i < 3; ++i) other.AddItem(new SelfRemovingItem(other, more));
    TGIFItem* last = other.ItemAt(2);
    other.DeleteItem(1);
    EXPECT_EQ(other.ItemCount(), 2);
    EXPECT_EQ(other.ItemAt(1), last);
    EXPECT_EQ(more, (std::vector<int>{2}));
}

TEST(GIFListFree, PictureOfAHundredThousandFramesAndCommentsLoadsAndFrees) {
    constexpr int FrameCount = 100000;
    GifBuilder file;
    file.Header(1, 1);
    for (int i = 0; i < FrameCount; ++i) file.Image(0, 0, 1, 1);
    // The last frame carries as many comments.
    for (int i = 0; i < FrameCount; ++i) file.Comment("c");
    file.Image(0, 0, 1, 1).Trailer();
    auto picture = std::make_unique<Loaded>(file);
    ASSERT_EQ(picture->picture.Frames().ItemCount(), FrameCount + 1);
    ASSERT_EQ(picture->picture.Frame(FrameCount)->ExtensionList().ItemCount(), FrameCount);
    EXPECT_TRUE(picture->warnings.messages.empty());
    picture.reset();
}
