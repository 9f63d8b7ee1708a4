#pragma once
// Where the settings file and the temporary files live: beside the program when its folder is
// writable, else in the user's configuration folder. Decided anew at every start.

#include <QString>

namespace pw::app {

// Folder of settings.ini and the temporary files, ending with "/". Set once while the main
// window is created and only read afterwards.
extern QString DataFolder;

// True when a new file can be made in folder (with or without a trailing "/"). Probes with
// chk.tmp, which is gone again afterwards; a leftover chk.tmp makes the answer false.
bool IsFolderWritable(const QString& folder);

// The user's configuration folder: xdgConfigHome when it is an absolute path, else
// home + "/.config". Empty when neither names a folder. Never ends with "/".
QString UserConfigFolder(const QString& xdgConfigHome, const QString& home);

// programFolder + "/" when writable; else <configFolder>/<company>/<product>/, creating the
// folders one level at a time (a failure is not reported here: the first write will report it).
// With no config folder at all, the program folder is kept.
QString ChooseDataFolder(const QString& programFolder, const QString& configFolder,
                         const QString& company, const QString& product);

// The same for the running process: the folder of its executable and $XDG_CONFIG_HOME or ~/.config.
QString ChooseDataFolderForProcess(const QString& programFolder, const QString& company,
                                   const QString& product);

}  // namespace pw::app
