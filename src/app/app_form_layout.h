#pragma once
// Sizes and fixed texts the main window's construction and its handlers share.

#include <QSize>
#include <QString>

namespace pw::app {

// What the input and output fields read until something is chosen.
inline const QString kNotChosenText = QStringLiteral("[None]");
// File > Split CSV Into Multiple Files, and its caption while a split runs; with mnemonics.
inline const QString kSplitItemText = QStringLiteral("S&plit CSV Into Multiple Files");
inline const QString kCancelSplitItemText = QStringLiteral("&Cancel Split");

// The window's client area at 96 DPI, the status bar included.
inline constexpr int kClientWidth = 451;
inline constexpr int kClientHeight = 201;
inline constexpr int kStatusBarHeight = 19;
inline constexpr QSize kPictureSize(16, 16);

}  // namespace pw::app
