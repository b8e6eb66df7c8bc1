// Freeing the lists of a GIF picture: frames and extensions take themselves
// out of their list when they go, so a list that is being cleared must not
// make each of them search it again (200 000 frames took ten seconds to
// free). bench/gif_free_bench.cpp times the same.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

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

// A frame freed on its own leaves its picture's list; the rest keep their
// order and their extensions.
TEST(GIFListFree, FrameFreedOnItsOwnLeavesThePicture) {
    GifBuilder file;
    file.Header(4, 4);
    for (int i = 0; i < 3; ++i) file.ControlExtension(0, i, 0).Comment("frame").Image(0, 0, 1, i + 1);
    Loaded loaded(file.Trailer());
    TGIFFrameList& frames = loaded.picture.Frames();
    ASSERT_EQ(frames.ItemCount(), 3);
    TGIFSubImage* last = loaded.picture.Frame(2);
    delete loaded.picture.Frame(1);
    ASSERT_EQ(frames.ItemCount(), 2);
    EXPECT_EQ(loaded.picture.Frame(1), last);
    EXPECT_EQ(last->ExtensionList().ItemCount(), 2);
    EXPECT_EQ(DisposalOf(*last), TGIFGraphicControlExtension::DisposalNone);
    EXPECT_EQ(last->ControlExtension()->DelayTime(), 2);
    EXPECT_EQ(loaded.picture.PixelBytes(), 1 + 3);
}

// Blocks given back inside a batch, of several sizes and through nested
// batches, all come back for reuse once it ends, each once.
TEST(GIFListFree, BlocksReleasedInABatchAreReusedOnce) {
    const std::size_t sizes[] = {sizeof(TGIFSubImage), sizeof(TGIFCommentExtension),
                                 sizeof(TGIFGraphicControlExtension)};
    std::vector<std::pair<void*, std::size_t>> blocks;
    // More than one slab of each size.
    for (int i = 0; i < 2500; ++i)
        for (std::size_t size : sizes) blocks.emplace_back(gif_frame_pool::Allocate(size), size);
    {
        gif_frame_pool::TReleaseBatch outer;
        gif_frame_pool::TReleaseBatch inner;
        for (auto [block, size] : blocks) gif_frame_pool::Release(block, size);
    }
    std::set<void*> live;
    for (int i = 0; i < 5000; ++i)
        for (std::size_t size : sizes) {
            void* block = gif_frame_pool::Allocate(size);
            std::memset(block, 0xA5, size);
            EXPECT_TRUE(live.insert(block).second);
            blocks.emplace_back(block, size);
        }
    blocks.erase(blocks.begin(), blocks.begin() + 2500 * 3);
    for (auto [block, size] : blocks) gif_frame_pool::Release(block, size);
}

// Thumbnails load and free pictures on several threads at once, from the
// unit's first load on (the extension registries are made then).
TEST(GIFListFree, PicturesLoadAndFreeOnSeveralThreads) {
    GifBuilder file;
    file.Header(2, 2);
    for (int i = 0; i < 3000; ++i) file.ControlExtension(0, 1, 0).Comment("c").Image(0, 0, 2, 1 + i % 2);
    const Bytes bytes = file.Trailer();
    std::vector<int> counts(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                auto picture = std::make_unique<Loaded>(bytes);
                counts[t] += picture->picture.Frames().ItemCount();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counts, std::vector<int>(4, 5 * 3000));
}
