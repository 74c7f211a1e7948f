// The framework's edge tables, as the editor's repaints use them: a clip made of many
// rectangles is cut out of an image's area line by line. A line that fills its table
// exactly used to be copied into the scratch line over ranges that overlap (undefined;
// the sanitizer build stops there), which the build mends in its copy of juce_graphics.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
/** The fully covered spans of every line, as (start, end) pixel pairs. */
struct Spans
{
    std::vector<std::vector<std::pair<int, int>>> lines;
    int y = 0;

    void setEdgeTableYPos (int newY) { y = newY; }
    void handleEdgeTablePixel (int x, int) { add (x, x + 1); }
    void handleEdgeTablePixelFull (int x) { add (x, x + 1); }
    void handleEdgeTableLine (int x, int width, int) { add (x, x + width); }
    void handleEdgeTableLineFull (int x, int width) { add (x, x + width); }
    void handleEdgeTableRectangle (int x, int top, int width, int height, int)
    {
        for (int row = top; row < top + height; ++row) { y = row; add (x, x + width); }
    }
    void handleEdgeTableRectangleFull (int x, int top, int width, int height)
    {
        handleEdgeTableRectangle (x, top, width, height, 255);
    }

    void add (int start, int end)
    {
        if ((int) lines.size() <= y)
            lines.resize ((size_t) y + 1);

        auto& line = lines[(size_t) y];

        if (! line.empty() && line.back().second == start)
            line.back().second = end;
        else
            line.emplace_back (start, end);
    }
};
} // namespace

class EdgeTableStrips : public ::testing::TestWithParam<int>
{
};

TEST_P (EdgeTableStrips, CuttingGapsOutOfALineLeavesTheStripsBetween)
{
    // Gaps cut from left to right: the 16th finds the last line exactly full (32 edges).
    const int strips = GetParam();
    const int height = 3;
    juce::EdgeTable table (juce::Rectangle<int> (0, 0, strips * 4, height));

    for (int k = 0; k < strips; ++k)
        table.excludeRectangle ({ k * 4 + 2, 0, 2, height });

    Spans spans;
    table.iterate (spans);

    std::vector<std::pair<int, int>> expected;

    for (int k = 0; k < strips; ++k)
        expected.emplace_back (k * 4, k * 4 + 2);

    ASSERT_EQ ((int) spans.lines.size(), height);

    for (int y = 0; y < height; ++y)
        EXPECT_EQ (spans.lines[(size_t) y], expected) << "line " << y;
}

INSTANTIATE_TEST_SUITE_P (Counts, EdgeTableStrips, ::testing::Values (15, 16, 17, 40));
