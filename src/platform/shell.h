#pragma once
// The desktop shell: open a web address or a document with the user's default application, and
// start this program again.

#include <QString>

#include <functional>

namespace pw::platform {

class Shell {
public:
    virtual ~Shell() = default;

    // Opens an http or https address in the user's browser; any other scheme is refused.
    // False when refused or when the desktop could not open it. Does not wait for the browser.
    virtual bool OpenWebAddress(const QString& address) = 0;

    // The same for a caller that tells the user when no browser took the address: `taken` gets
    // the desktop's answer, on the interface thread, once there is one (the window goes on
    // meanwhile). Here, at once.
    virtual void OpenWebAddressThen(const QString& address, std::function<void(bool)> taken) {
        taken(OpenWebAddress(address));
    }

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
