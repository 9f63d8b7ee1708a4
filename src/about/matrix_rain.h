#pragma once
// The falling letters behind the About window's panel: a grid of letter cells measured on the
// window's outer size, two drops per column, each drawing its head, a dimmer letter above it and
// erasing the cell 40 rows behind, cyclically.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pw::about {

constexpr std::int32_t kCharWidth = 8;
constexpr std::int32_t kCharHeight = 12;
constexpr std::int32_t kMaxDrops = 5000;
constexpr std::int32_t kTrailRows = 40;

struct TDrop {
    std::int32_t column = 0;      // 0 to matrixWidth - 1
    std::int32_t row = 0;         // 0 to matrixHeight + 1
    std::int32_t speed = 1;       // moves one row every speed ticks: 1, 2 or 3
    std::int32_t brightness = 0;  // 0 to 99
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The row whose cell a drop with its head in row erases: 40 rows above, counted cyclically over
// matrixHeight + 1 rows.
std::int32_t ErasedRow(std::int32_t row, std::int32_t matrixHeight);

// The green-tinted colour of a letter of brightness b (0 to 252).
Rgb LetterColour(std::int32_t b);
// The head's and the dimmer letter's colours of a drop.
Rgb HeadColour(const TDrop& drop);
Rgb DimColour(const TDrop& drop);

// Draws one letter of a drop: erase its old cell, the dim letter above the head (from row 1 on)
// and the head.
class DropPainter {
public:
    virtual ~DropPainter() = default;
    virtual void EraseCell(std::int32_t column, std::int32_t row) = 0;
    virtual void DrawLetter(std::int32_t column, std::int32_t row, char letter,
                            const Rgb& colour) = 0;
};

class MatrixRain {
public:
    // A whole number from 0 to bound - 1.
    using Random = std::function<std::int32_t(std::int32_t bound)>;

    // The letters "mrd", drawn with the given numbers.
    explicit MatrixRain(Random random);

    // Counts ticks from zero again: the animation starts.
    void ResetFrames() { frameCounter_ = 0; }
    // The grid of a window of this outer size, and its drops afresh.
    void SetupMatrix(std::int32_t bitmapWidth, std::int32_t bitmapHeight);
    void InitDrops();
    void AddDrop();
    // One tick: each drop draws a random letter and moves when its speed says so.
    void StepMatrix(DropPainter& painter);
    // What a drop draws, given its letter.
    void DrawDropLetter(DropPainter& painter, const TDrop& drop, char letter) const;

    std::int32_t matrixWidth() const { return matrixWidth_; }
    std::int32_t matrixHeight() const { return matrixHeight_; }
    std::int32_t dropCount() const { return static_cast<std::int32_t>(drops_.size()); }
    std::int32_t frameCounter() const { return frameCounter_; }
    const std::vector<TDrop>& drops() const { return drops_; }
    std::vector<TDrop>& drops() { return drops_; }
    const std::string& matrixLetters() const { return matrixLetters_; }

private:
    Random random_;
    std::string matrixLetters_ = "mrd";
    std::vector<TDrop> drops_;
    std::int32_t matrixWidth_ = 0;
    std::int32_t matrixHeight_ = 0;
    std::int32_t frameCounter_ = 0;
};

// The process's pseudo-random numbers, seeded once at first use.
std::int32_t ProcessRandom(std::int32_t bound);

}  // namespace pw::about
