#include "app/data_folder.h"

#include <QFile>
#include <QtGlobal>

#include <exception>
#include <string>

#include "app/local_path.h"
#include "platform/file.h"

namespace pw::app {

QString DataFolder;

namespace {

QString WithSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString WithoutSeparator(QString folder) {
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

void MakeFolder(const QString& folder, unsigned mode) {
    // An existing folder, or one that cannot be made, is left as it is.
    pw::platform::MakeFolder(LocalPath(folder), mode);
}

}  // namespace

bool IsFolderWritable(const QString& folder) {
    const std::string probe = LocalPath(WithSeparator(folder) + QStringLiteral("chk.tmp"));
    // Exclusive creation: a chk.tmp that is already there counts as not writable and is kept.
    try {
        pw::platform::WriteFile::CreateNew(probe);  // closed again at once
    } catch (const std::exception&) {
        return false;
    }
    pw::platform::RemoveFile(probe);
    return true;
}

QString UserConfigFolder(const QString& xdgConfigHome, const QString& home) {
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (xdgConfigHome.startsWith(QLatin1Char('/'))) return WithoutSeparator(xdgConfigHome);
    if (home.startsWith(QLatin1Char('/'))) {
        return WithoutSeparator(WithSeparator(home) + QStringLiteral(".config"));
    }
    return QString();
}

QString ChooseDataFolder(const QString& programFolder, const QString& configFolder,
                         const QString& company, const QString& product) {
    if (IsFolderWritable(programFolder) || configFolder.isEmpty()) {
        return WithSeparator(programFolder);
    }
    // ~/.config may not exist yet on a fresh account; it is private to the user.
    MakeFolder(configFolder, 0700);
    QString folder = configFolder;
    for (const QString& level : {company, product}) {
        if (level.isEmpty()) continue;  // an identity without a name adds no level
        folder = WithSeparator(folder) + level;
        MakeFolder(folder, 0777);
    }
    return WithSeparator(folder);
}

QString ChooseDataFolderForProcess(const QString& programFolder, const QString& company,
                                   const QString& product) {
    const QString config = UserConfigFolder(qEnvironmentVariable("XDG_CONFIG_HOME"),
                                            qEnvironmentVariable("HOME"));
    return ChooseDataFolder(programFolder, config, company, product);
}

}  // namespace pw::app
