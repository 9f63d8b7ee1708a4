/*
 * Moves falling letters down a grid, drawing through a DropPainter and taking its numbers from an
 * injected random source. SetupMatrix sizes the grid and deals the drops; before it runs, AddDrop
 * adds nothing. Each tick draws a drop where it stands and only then moves it.
 */
#include "about/matrix_rain.h"

#include <random>
#include <utility>

namespace pw::about {

std::int32_t ErasedRow(std::int32_t row, std::int32_t matrixHeight) {
    // With 30 rows, row 5 gives -35, then -4, then 27.
    std::int32_t e = row - kTrailRows;
    // A grid of no rows would never come back above zero.
    if (matrixHeight + 1 <= 0) return e;
    while (e < 0) e += matrixHeight + 1;
    return e;
}

// Multiplying before dividing keeps the integer shares from becoming 0: b = 252 gives 148, 252,
// 98.
Rgb LetterColour(std::int32_t b) { return {b * 150 / 255, b, b * 100 / 255}; }

Rgb HeadColour(const TDrop& drop) { return LetterColour(drop.brightness * 255 / 100); }

Rgb DimColour(const TDrop& drop) { return LetterColour(drop.brightness * 255 / 100 / 3); }

MatrixRain::MatrixRain(Random random) : random_(std::move(random)) {
    drops_.reserve(kMaxDrops);
}

void MatrixRain::SetupMatrix(std::int32_t bitmapWidth, std::int32_t bitmapHeight) {
    matrixWidth_ = bitmapWidth / kCharWidth;
    matrixHeight_ = bitmapHeight / kCharHeight;
    InitDrops();
}

void MatrixRain::InitDrops() {
    drops_.clear();
    for (std::int32_t i = 0; i < 2 * matrixWidth_; ++i) AddDrop();
}

void MatrixRain::AddDrop() {
    // No columns: nowhere for a drop to fall.
    if (dropCount() >= kMaxDrops || matrixWidth_ <= 0) return;
    TDrop drop;
    // Deals columns in turn: with 80 columns, drops 0 and 80 share column 0.
    drop.column = dropCount() % matrixWidth_;
    drop.row = matrixHeight_ > 0 ? random_(matrixHeight_) : 0;
    drop.speed = 1 + random_(3);
    drop.brightness = random_(100);
    drops_.push_back(drop);
}

void MatrixRain::StepMatrix(DropPainter& painter) {
    const auto letters = static_cast<std::int32_t>(matrixLetters_.size());
    for (TDrop& drop : drops_) {
        DrawDropLetter(painter, drop, matrixLetters_[static_cast<std::size_t>(random_(letters))]);
        // A speed of 0 would divide by zero, hence the 1 + at each draw; speed 3 moves on ticks 0,
        // 3 and 6.
        if (frameCounter_ % drop.speed == 0) {
            ++drop.row;
            if (drop.row > matrixHeight_ + 1) {
                drop.row = 0;
                drop.speed = 1 + random_(3);
                drop.brightness = random_(100);
            }
        }
    }
    ++frameCounter_;
}

void MatrixRain::DrawDropLetter(DropPainter& painter, const TDrop& drop, char letter) const {
    // Erasing comes first: with 39 rows the erased row is the head's own, and a later erase would
    // wipe the new letter.
    painter.EraseCell(drop.column, ErasedRow(drop.row, matrixHeight_));
    if (drop.row > 0) painter.DrawLetter(drop.column, drop.row - 1, letter, DimColour(drop));
    painter.DrawLetter(drop.column, drop.row, letter, HeadColour(drop));
}

std::int32_t ProcessRandom(std::int32_t bound) {
    static std::minstd_rand generator{std::random_device{}()};
    // The distribution needs a range that is not empty.
    if (bound <= 0) return 0;
    return std::uniform_int_distribution<std::int32_t>(0, bound - 1)(generator);
}

}  // namespace pw::about
