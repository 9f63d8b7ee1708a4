#pragma once
// Paths between the window's text and the file system's bytes, in the locale's file name
// encoding both ways.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace pw::app {

inline std::string LocalPath(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

inline QString FromLocalPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace pw::app
