#pragma once
// What assistive technology hears of the feedback window's like/dislike tiles: each is a radio
// button named by its caption, checked while chosen, and pressed by its default action as by
// Space.

class QFrame;
class QLabel;

namespace pw::online {

// The tile reads its name from caption and its checked state from its sunken frame.
void MakeChoiceTileAccessible(QFrame* tile, QLabel* caption);
// Tells assistive technology that the tile's checked state changed.
void TellChoiceTileChanged(QFrame* tile);

}  // namespace pw::online
