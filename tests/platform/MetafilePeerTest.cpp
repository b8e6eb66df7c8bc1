// Metafiles written by drawing programs (fixtures/peers: Inkscape and
// LibreOffice exports of the SVG drawings there), each drawn at the size it
// reports and compared with Inkscape's render of the same file. The
// comparison is of block averages, so anti-aliased edges and another font's
// glyphs pass while a blank, offset, cut, mis-scaled or wrongly coloured
// picture, or one missing a shape, fails.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Forms.h"
#include "Graphics.h"
#include "PictureFiles.h"

namespace {

const std::string Peers = std::string(FIXTURE_DIR) + "/peers/";

struct Blocks {
    int bad = 0, total = 0;
};

// Blocks of about a twelfth of the picture's shorter side whose average
// colour differs by more than `tolerance` in any channel.
Blocks CompareBlocks(TBitmap& ours, const QImage& peer, int tolerance) {
    const int width = ours.Width(), height = ours.Height();
    const int size = std::max(4, std::min(width, height) / 12);
    Blocks blocks;
    TCanvas& canvas = ours.Canvas();
    for (int top = 0; top < height; top += size)
        for (int left = 0; left < width; left += size) {
            long sum[2][3] = {};
            int count = 0;
            for (int y = top; y < std::min(height, top + size); ++y)
                for (int x = left; x < std::min(width, left + size); ++x, ++count) {
                    TColor c = canvas.Pixels(x, y);
                    QRgb p = peer.pixel(x, y);
                    const int mine[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
                    const int theirs[3] = {qRed(p), qGreen(p), qBlue(p)};
                    for (int i = 0; i < 3; ++i) sum[0][i] += mine[i], sum[1][i] += theirs[i];
                }
            int worst = 0;
            for (int i = 0; i < 3; ++i) worst = std::max<int>(worst, std::abs(sum[0][i] - sum[1][i]) / count);
            blocks.bad += worst > tolerance;
            ++blocks.total;
        }
    return blocks;
}

class MetafilePeerTest : public testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
};

TEST_P(MetafilePeerTest, DrawsLikeThePeer) {
    const std::string file = Peers + GetParam();
    TMetafile metafile;
    picture_files::LoadBytes(metafile, picture_files::ReadFile(file));
    QImage peer(QString::fromStdString(file + ".png"));
    ASSERT_FALSE(peer.isNull());
    // The peer was drawn at the size the metafile reports.
    ASSERT_EQ(metafile.Width(), peer.width());
    ASSERT_EQ(metafile.Height(), peer.height());

    TBitmap ours;
    ours.SetPixelFormat(TPixelFormat::pf24bit);
    ours.SetSize(peer.width(), peer.height());
    ours.Canvas().Brush().SetColor(clWhite);
    ours.Canvas().FillRect(Rect(0, 0, peer.width(), peer.height()));
    ours.Canvas().Draw(0, 0, &metafile);
    Blocks blocks = CompareBlocks(ours, peer.convertToFormat(QImage::Format_RGB32), 48);
    EXPECT_LE(blocks.bad * 20, blocks.total) << blocks.bad << " of " << blocks.total << " blocks differ";
}

// Every drawing, from both programs and in both kinds; LibreOffice's text
// drawing is left out (fixtures/peers/README.md says why).
std::vector<std::string> PeerFiles() {
    std::vector<std::string> files;
    for (const char* drawing : {"shapes", "text", "gradient", "bitmap", "transformed", "clipped", "textangles",
                                "dashes", "widths", "pie", "chart", "bitmaprotated", "circle"})
        for (const char* program : {"inkscape", "libreoffice"})
            for (const char* kind : {".emf", ".wmf"}) {
                const std::string program_name = program, drawing_name = drawing;
                if (program_name == "libreoffice" && (drawing_name == "text" || drawing_name == "circle")) continue;
                files.push_back(program_name + "/" + drawing_name + kind);
            }
    return files;
}

INSTANTIATE_TEST_SUITE_P(Files, MetafilePeerTest, testing::ValuesIn(PeerFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// A blank picture, or the drawing moved by a few pixels, is what the
// comparison exists to catch.
TEST(MetafilePeerMetricTest, FailsBlankAndOffsetPictures) {
    QImage peer(QString::fromStdString(Peers + "inkscape/shapes.emf.png"));
    ASSERT_FALSE(peer.isNull());
    peer = peer.convertToFormat(QImage::Format_RGB32);
    TBitmap blank;
    blank.SetPixelFormat(TPixelFormat::pf24bit);
    blank.SetSize(peer.width(), peer.height());
    blank.Canvas().Brush().SetColor(clWhite);
    blank.Canvas().FillRect(Rect(0, 0, peer.width(), peer.height()));
    Blocks empty = CompareBlocks(blank, peer, 48);
    EXPECT_GT(empty.bad * 20, empty.total);

    TMetafile metafile;
    picture_files::LoadBytes(metafile, picture_files::ReadFile(Peers + "inkscape/shapes.emf"));
    blank.Canvas().Draw(8, 6, &metafile);
    Blocks moved = CompareBlocks(blank, peer, 48);
    EXPECT_GT(moved.bad * 20, moved.total);
}

}  // namespace
