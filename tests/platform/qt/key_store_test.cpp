// The per-user key store that stands in for the registry.

#include "platform/key_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/qt_files.h"

namespace pw::platform {
namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Maker\\Tool\\Settings");

class KeyStoreTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    KeyStore store{root.path() + "/keys"};

    QString ValuesFile() const { return store.KeyFolder(kKey) + "/.values"; }
};

TEST_F(KeyStoreTest, ValuesAsWrittenEachKeyInItsFolder) {
    EXPECT_EQ(store.ReadValue(kKey, "HowMany"), std::nullopt);
    store.CreateKey(kKey);
    EXPECT_TRUE(QDir(root.path() + "/keys/SOFTWARE/Maker/Tool/Settings").exists());
    EXPECT_EQ(store.ReadValue(kKey, "HowMany"), std::nullopt);

    store.WriteValue(kKey, "HowMany", "1");
    store.WriteValue(kKey, "InstalledVersion", "2.0");
    store.WriteValue(kKey, "HowMany", "2");
    store.WriteValue(kKey, "Notes", QString::fromUtf8("a\\b\r\nc = d \xC3\xBC"));
    store.WriteValue(kKey, "Empty", "");
    EXPECT_EQ(store.ReadValue(kKey, "HowMany"), "2");
    EXPECT_EQ(store.ReadValue(kKey, "InstalledVersion"), "2.0");
    EXPECT_EQ(store.ReadValue(kKey, "Notes"), QString::fromUtf8("a\\b\r\nc = d \xC3\xBC"));
    EXPECT_EQ(store.ReadValue(kKey, "Empty"), "");
    EXPECT_EQ(store.ReadValue(kKey, "howmany"), std::nullopt);  // names are exact
    // Another key's values are its own; a parent key has none of its subkey's.
    EXPECT_EQ(store.ReadValue("SOFTWARE\\Maker\\Tool", "HowMany"), std::nullopt);
    // One line each, the order of first writing kept; no temporary file left behind.
    EXPECT_EQ(pw::test::ReadBytes(ValuesFile()),
              "HowMany=2\nInstalledVersion=2.0\nNotes=a\\\\b\\r\\nc = d \xC3\xBC\nEmpty=\n");
    EXPECT_EQ(QDir(store.KeyFolder(kKey)).entryList(QDir::Files | QDir::Hidden),
              QStringList{".values"});
}

TEST_F(KeyStoreTest, ADamagedFileReadsAsNoValuesAndIsReplacedByTheNextWrite) {
    const QByteArray damaged[] = {
        "HowMany=3\nno equals sign\n",
        "HowMany=3\n=nameless\n",
        "HowMany=3\nBad=escape\\x\n",
        "HowMany=3\nCut=short\\",
        "HowMany=\xFF\xFE\n",
        QByteArray("HowMany=3\0\n", 11).replace('\0', '\x80'),
    };
    for (const QByteArray& content : damaged) {
        SCOPED_TRACE(content.toStdString());
        store.CreateKey(kKey);
        pw::test::WriteBytes(ValuesFile(), content);
        EXPECT_EQ(store.ReadValue(kKey, "HowMany"), std::nullopt);
        store.WriteValue(kKey, "ShowUpdate", "0");
        EXPECT_EQ(pw::test::ReadBytes(ValuesFile()), "ShowUpdate=0\n");
    }
    // A folder where the file should be: unreadable, so no values; writing fails.
    QFile::remove(ValuesFile());
    QDir().mkpath(ValuesFile());
    EXPECT_EQ(store.ReadValue(kKey, "ShowUpdate"), std::nullopt);
    EXPECT_THROW(store.WriteValue(kKey, "ShowUpdate", "1"), std::runtime_error);
}

TEST_F(KeyStoreTest, OnlyKeyPathsAndValueNames) {
    const QString badPaths[] = {"", "A\\\\B", "A\\..\\B", "..", "A\\.hidden", "A/B", "\\A"};
    for (const QString& path : badPaths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(store.CreateKey(path), std::runtime_error);
        EXPECT_THROW(store.WriteValue(path, "Name", "1"), std::runtime_error);
        EXPECT_EQ(store.ReadValue(path, "Name"), std::nullopt);
    }
    for (const QString& name : {QString(""), QString("a=b"), QString("a\nb")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(store.WriteValue(kKey, name, "1"), std::runtime_error);
    }
    EXPECT_FALSE(QDir(root.path() + "/keys").exists());
    // Without a configuration folder there is no store at all.
    EXPECT_THROW(KeyStore("").CreateKey(kKey), std::runtime_error);
    EXPECT_EQ(KeyStore("").ReadValue(kKey, "HowMany"), std::nullopt);
}

TEST_F(KeyStoreTest, AKeyThatCannotBeCreated) {
    // A file where a folder of the path must go.
    pw::test::WriteBytes(root.path() + "/keys", "not a folder");
    EXPECT_THROW(store.CreateKey(kKey), std::runtime_error);
    EXPECT_THROW(store.WriteValue(kKey, "HowMany", "1"), std::runtime_error);
}

}  // namespace
}  // namespace pw::platform
