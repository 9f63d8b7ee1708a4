#include "about/matrix_rain.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace pw::about {
namespace {

// Numbers from a script, front to back; zero once it runs out.
struct ScriptedRandom {
    std::deque<std::int32_t> numbers;
    std::vector<std::int32_t> bounds;  // every bound asked for

    std::int32_t operator()(std::int32_t bound) {
        bounds.push_back(bound);
        if (numbers.empty()) return 0;
        const std::int32_t n = numbers.front();
        numbers.pop_front();
        return n;
    }
};

// What the drops drew, as text: "E c,r" for an erased cell, "L c,r x r,g,b" for a letter.
struct RecordingPainter final : DropPainter {
    std::vector<std::string> calls;

    void EraseCell(std::int32_t column, std::int32_t row) override {
        calls.push_back("E " + std::to_string(column) + "," + std::to_string(row));
    }
    void DrawLetter(std::int32_t column, std::int32_t row, char letter,
                    const Rgb& c) override {
        calls.push_back("L " + std::to_string(column) + "," + std::to_string(row) + " " +
                        std::string(1, letter) + " " + std::to_string(c.red) + "," +
                        std::to_string(c.green) + "," + std::to_string(c.blue));
    }
};

TEST(MatrixRain, GridAndDropsFromTheOuterSize) {
    struct Case {
        std::int32_t width, height;
        std::int32_t columns, rows, drops;
    };
    const std::vector<Case> cases = {
        {462, 400, 57, 33, 114},
        {446, 374, 55, 31, 110},
        {8, 12, 1, 1, 2},
        {7, 11, 0, 0, 0},
        {2499 * 8, 100, 2499, 8, 4998},
        {2501 * 8, 100, 2501, 8, 5000},  // capped
        {40000, 12, 5000, 1, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        MatrixRain rain(ScriptedRandom{});
        rain.SetupMatrix(c.width, c.height);
        EXPECT_EQ(rain.matrixWidth(), c.columns);
        EXPECT_EQ(rain.matrixHeight(), c.rows);
        ASSERT_EQ(rain.dropCount(), c.drops);
        for (std::int32_t i = 0; i < rain.dropCount(); ++i)
            ASSERT_EQ(rain.drops()[static_cast<std::size_t>(i)].column, i % c.columns);
    }
}

TEST(MatrixRain, NewDropsTakeRowSpeedAndBrightnessFromTheGenerator) {
    ScriptedRandom random{{5, 2, 77, 0, 0, 99}, {}};
    MatrixRain rain(std::ref(random));
    rain.SetupMatrix(8, 120);  // one column of 10 rows: two drops
    ASSERT_EQ(rain.dropCount(), 2);
    EXPECT_EQ(random.bounds, (std::vector<std::int32_t>{10, 3, 100, 10, 3, 100}));
    const TDrop& first = rain.drops()[0];
    EXPECT_EQ(first.row, 5);
    EXPECT_EQ(first.speed, 3);
    EXPECT_EQ(first.brightness, 77);
    EXPECT_EQ(rain.drops()[1].speed, 1);
    EXPECT_EQ(rain.drops()[1].brightness, 99);
}

TEST(MatrixRain, TrailOfA33RowGrid) {
    // 34 rows counted cyclically: 40 rows back is 6 rows up, or rows 28 to 33 for the top six.
    for (std::int32_t row = 0; row <= 34; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ErasedRow(row, 33), row >= 6 ? row - 6 : row + 28);
    }
    EXPECT_EQ(ErasedRow(40, 33), 0);
    EXPECT_EQ(ErasedRow(45, 50), 5);
    EXPECT_EQ(ErasedRow(0, 3), 0);  // -40 + 4 * 10
}

TEST(MatrixRain, ADropDrawsItsHeadAndFromRowOneADimmerLetterAbove) {
    MatrixRain rain(ScriptedRandom{});
    rain.SetupMatrix(8, 33 * 12);
    RecordingPainter painter;
    rain.DrawDropLetter(painter, TDrop{0, 0, 1, 99}, 'm');
    rain.DrawDropLetter(painter, TDrop{0, 7, 1, 99}, 'r');
    rain.DrawDropLetter(painter, TDrop{0, 3, 1, 0}, 'd');
    EXPECT_EQ(painter.calls, (std::vector<std::string>{
                                 "E 0,28", "L 0,0 m 148,252,98",                        //
                                 "E 0,1", "L 0,6 r 49,84,32", "L 0,7 r 148,252,98",  //
                                 "E 0,31", "L 0,2 d 0,0,0", "L 0,3 d 0,0,0"}));
}

TEST(MatrixRain, EachTickEveryDropDrawsAndMovesBySpeed) {
    ScriptedRandom random;
    MatrixRain rain(std::ref(random));
    rain.SetupMatrix(8, 10 * 12);  // one column, 10 rows: rows 0 to 11
    rain.drops()[0] = TDrop{0, 4, 2, 50};
    rain.drops()[1] = TDrop{0, 11, 1, 60};  // the last row: moves past it at the first tick
    random.numbers = {2,       // the letter of drop 0: "d"
                      1,       // the letter of drop 1: "r"
                      1, 42};  // drop 1 wraps: speed 2, brightness 42
    RecordingPainter painter;
    rain.StepMatrix(painter);
    EXPECT_EQ(rain.frameCounter(), 1);
    EXPECT_EQ(rain.drops()[0].row, 5);  // 0 mod 2 is 0: every drop moves at the first tick
    EXPECT_EQ(rain.drops()[1].row, 0);
    EXPECT_EQ(rain.drops()[1].speed, 2);
    EXPECT_EQ(rain.drops()[1].brightness, 42);
    ASSERT_EQ(painter.calls.size(), 6u);
    EXPECT_EQ(painter.calls[2], "L 0,4 d 74,127,49");
    EXPECT_EQ(painter.calls[5], "L 0,11 r 90,153,60");

    rain.StepMatrix(painter);  // frame 1: the speed-2 drops stay
    EXPECT_EQ(rain.drops()[0].row, 5);
    EXPECT_EQ(rain.drops()[1].row, 0);
    rain.StepMatrix(painter);
    EXPECT_EQ(rain.drops()[0].row, 6);
    EXPECT_EQ(rain.drops()[1].row, 1);
}

TEST(MatrixRain, Colours) {
    EXPECT_EQ(LetterColour(252), (Rgb{148, 252, 98}));
    EXPECT_EQ(LetterColour(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(HeadColour(TDrop{0, 0, 1, 50}), (Rgb{74, 127, 49}));
    EXPECT_EQ(DimColour(TDrop{0, 0, 1, 50}), (Rgb{24, 42, 16}));
}

}  // namespace
}  // namespace pw::about
