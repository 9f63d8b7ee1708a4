#pragma once
// Whole files in and out, for the tests of the Qt parts.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace pw::test {

// Puts `bytes` into the file at `path`, replacing what it held.
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

// The bytes of the file at `path`; a file that cannot be read fails the test.
inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The bytes of the file at `path`, or nothing when there is no file to read.
inline QByteArray ReadBytesIfAny(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace pw::test
