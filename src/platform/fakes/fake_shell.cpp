/*
 * Records what it is asked to open or restart and answers from its flags, launching nothing.
 */
#include "platform/fakes/fake_shell.h"

#include <stdexcept>

namespace pw::platform {

bool FakeShell::OpenWebAddress(const QString& address) {
    openedAddresses.append(address);
    if (throwOnOpen) throw std::runtime_error("No application is registered for this address");
    return succeed && IsWebAddress(address);
}

void FakeShell::OpenWebAddressThen(const QString& address, std::function<void(bool)> taken) {
    // If this throws, taken is neither called nor kept.
    const bool opened = OpenWebAddress(address);
    if (!answerLater) {
        taken(opened);
        return;
    }
    // The result is fixed now; changing succeed before Answer() does not alter it.
    pendingAnswer = [taken = std::move(taken), opened] { taken(opened); };
}

bool FakeShell::OpenDocument(const QString& path) {
    openedDocuments.append(path);
    return succeed;
}

bool FakeShell::StartProgramAgain() {
    ++restarts;
    return succeed;
}

}  // namespace pw::platform
