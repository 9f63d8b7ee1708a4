#pragma once
// What the main window takes from the process it runs in: where the program lives, where the
// user's configuration folder is, the user's display language and the command-line arguments.
// Tests build their own, pointing every folder at temporary ones.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "online/service.h"

namespace pw::app {

struct AppEnvironment {
    // The running executable, whose version block gives the program's identity.
    QString executablePath;
    // The executable's folder without a trailing separator: the first choice of data folder and
    // the home of the Languages folder.
    QString programFolder;
    // The user's configuration folder ($XDG_CONFIG_HOME or ~/.config); empty when there is none.
    QString configFolder;
    // The user's display language as a Windows language identifier.
    std::uint16_t userLanguageId = 1033;
    // The arguments after the program's own path, as the shell split them (bytes, as given).
    std::vector<std::string> arguments;
    // Where the maker's web service is (the update check asks it).
    pw::online::ServiceEndpoint service;

    // The running process, with the given arguments.
    static AppEnvironment ForThisProcess(std::vector<std::string> arguments);
};

}  // namespace pw::app
