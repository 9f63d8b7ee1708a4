/*
 * Checks where the program keeps its data: beside the program when a probe file can be made there,
 * else in named folders below the user's configuration folder. The tests lay out both places under
 * one temporary root, then look at the returned path, which ends in a slash, and at what is left
 * on disk. Others cover how the configuration folder is found: an absolute XDG_CONFIG_HOME comes
 * first, then .config below HOME.
 */
#include "app/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include "support/unprivileged.h"

namespace pw::app {
namespace {

// Hidden and system entries are listed as well, so a leftover probe would show even under a dot
// name.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        program_ = root_.filePath("program");
        config_ = root_.filePath("config");
        // Only the program folder is made. config_ stays a mere path, so a test can see whether
        // the choice created it.
        ASSERT_TRUE(QDir().mkpath(program_));
    }

    QTemporaryDir root_;
    QString program_;
    QString config_;
};

TEST_F(DataFolderTest, AWritableProgramFolderKeepsTheDataBesideTheProgram) {
    // With or without a slash at the end, the result has exactly one.
    for (const QString& folder : {program_, program_ + "/"}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(IsFolderWritable(folder));
        EXPECT_EQ(ChooseDataFolder(folder, config_, "MERIDUX", "Parcelwright"), program_ + "/");
        // The probe is gone and nothing was made in the user's folder.
        EXPECT_TRUE(Entries(program_).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(config_));
    }
}

TEST_F(DataFolderTest, ALeftoverProbeSendsTheDataToTheUsersFolder) {
    // The probe's own name. A file already there makes the check say no, even though the folder
    // could be written to.
    QFile leftover(program_ + "/chk.tmp");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    EXPECT_FALSE(IsFolderWritable(program_));
    const QString chosen = ChooseDataFolder(program_, config_, "MERIDUX", "Parcelwright");
    EXPECT_EQ(chosen, config_ + "/MERIDUX/Parcelwright/");
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    EXPECT_TRUE(QFileInfo::exists(program_ + "/chk.tmp"));  // someone else's file stays
}

TEST_F(DataFolderTest, AMissingProgramFolderIsNotWritable) {
    const QString missing = root_.filePath("gone");
    EXPECT_FALSE(IsFolderWritable(missing));
    EXPECT_EQ(ChooseDataFolder(missing, config_, "MERIDUX", "Parcelwright"),
              config_ + "/MERIDUX/Parcelwright/");
}

TEST_F(DataFolderTest, AReadOnlyProgramFolderSendsTheDataToTheUsersFolder) {
    // The user's folder is made below root_: whoever checks must be able to write there.
    test::OpenForUnprivileged(root_.path().toStdString(), 0777);
    // Neither the owner nor others may write, so the result is the same whichever of them the
    // check runs as.
    ASSERT_TRUE(QFile::setPermissions(program_, QFile::ReadOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
    // Permission bits do not stop root, so the calls go through RunUnprivileged. Both results are
    // packed into one string, because a single value comes back.
    const std::string observed = test::RunUnprivileged([&] {
        const std::string writable = IsFolderWritable(program_) ? "writable" : "not writable";
        return writable + " | " +
               ChooseDataFolder(program_, config_, "MERIDUX", "Parcelwright").toStdString();
    });
    EXPECT_EQ(observed, "not writable | " + (config_ + "/MERIDUX/Parcelwright/").toStdString());
    QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(DataFolderTest, FoldersThatCannotBeMadeAreNotReported) {
    // The configuration "folder" is a file: nothing can be made below it.
    QFile blocker(config_);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString missing = root_.filePath("gone");
    // The path comes back as if it had been made, so a returned path is no proof that the folder
    // exists.
    EXPECT_EQ(ChooseDataFolder(missing, config_, "MERIDUX", "Parcelwright"),
              config_ + "/MERIDUX/Parcelwright/");
}

TEST_F(DataFolderTest, EmptyNamesAddNoLevel) {
    const QString missing = root_.filePath("gone");
    // An empty name is left out together with its slash: no double slash appears in the middle or
    // at the end.
    EXPECT_EQ(ChooseDataFolder(missing, config_, "", "Parcelwright"), config_ + "/Parcelwright/");
    EXPECT_EQ(ChooseDataFolder(missing, config_, "", ""), config_ + "/");
}

TEST(UserConfigFolder, FromTheEnvironment) {
    struct Case {
        QString xdg;
        QString home;
        QString expected;
    };
    // A trailing slash is dropped, and a relative XDG value counts as unset. When HOME is no use
    // either, the result is empty, not a relative path.
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg"},
        {"/x/cfg/", "/home/u", "/x/cfg"},
        {"", "/home/u", "/home/u/.config"},
        {"", "/home/u/", "/home/u/.config"},
        {"relative/cfg", "/home/u", "/home/u/.config"},  // must be absolute to count
        {"", "", ""},
        {"", "relative", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.xdg + " | " + c.home).toStdString());
        EXPECT_EQ(UserConfigFolder(c.xdg, c.home), c.expected);
    }
}

TEST_F(DataFolderTest, TheProcessEnvironmentNamesTheUsersFolder) {
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    // Kept apart from the value, because qgetenv gives an empty array both for an unset variable
    // and for an empty one. The restore below has to tell them apart.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config_.toUtf8());
    const QString missing = root_.filePath("gone");
    EXPECT_EQ(ChooseDataFolderForProcess(missing, "MERIDUX", "Parcelwright"),
              config_ + "/MERIDUX/Parcelwright/");
    EXPECT_TRUE(QFileInfo(config_ + "/MERIDUX/Parcelwright").isDir());
    if (hadXdg) qputenv("XDG_CONFIG_HOME", savedXdg);
    else qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace pw::app
