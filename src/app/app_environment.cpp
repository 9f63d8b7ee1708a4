/*
 * Gathers the running process's paths, folders, language and service endpoint into one value,
 * turning its path bytes into Qt strings on the way.
 */
#include "app/app_environment.h"

#include <QFile>
#include <QtGlobal>

#include <utility>

#include "app/data_folder.h"
#include "platform/executable_path.h"
#include "platform/user_language.h"

namespace pw::app {

namespace {

QString LocalText(const std::string& path) {
    // Uses Qt's file name decoding, the counterpart of encodeName, rather than a fixed text
    // encoding.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

AppEnvironment AppEnvironment::ForThisProcess(std::vector<std::string> arguments) {
    AppEnvironment environment;
    environment.executablePath = LocalText(platform::RunningExecutablePath());
    environment.programFolder = LocalText(platform::RunningExecutableFolder());
    // An unset variable arrives as an empty string, so UserConfigFolder has to cope with either
    // being empty.
    environment.configFolder = UserConfigFolder(qEnvironmentVariable("XDG_CONFIG_HOME"),
                                                qEnvironmentVariable("HOME"));
    environment.userLanguageId = platform::UserDefaultUILanguage();
    environment.arguments = std::move(arguments);
    environment.service = pw::online::ServiceEndpoint::FromEnvironment();
    return environment;
}

}  // namespace pw::app
