#pragma once
// The desktop shell: open a web address or a document with the user's default application, and
// start this program again.

#include <QString>

namespace pw::platform {

class Shell {
public:
    virtual ~Shell() = default;

    // Opens an http or https address in the user's browser; any other scheme is refused.
    // False when refused or when the desktop could not open it.
    virtual bool OpenWebAddress(const QString& address) = 0;

    // Opens a local file with the desktop's default application for its type.
    virtual bool OpenDocument(const QString& path) = 0;

    // Starts the running executable again as a separate process, without arguments.
    // False when it could not be started.
    virtual bool StartProgramAgain() = 0;
};

// The desktop's shell. Lives for the whole process.
Shell& DesktopShell();

// True for an absolute http or https address with a host: the only kind handed to the desktop.
bool IsWebAddress(const QString& address);

}  // namespace pw::platform
