#pragma once
// A shell for tests: records what the program asked it to open or start, opens nothing.

#include <QString>
#include <QStringList>

#include "platform/shell.h"

namespace pw::platform {

class FakeShell final : public Shell {
public:
    bool OpenWebAddress(const QString& address) override;
    bool OpenDocument(const QString& path) override;
    bool StartProgramAgain() override;

    QStringList openedAddresses;  // every address passed to OpenWebAddress, refused ones too
    QStringList openedDocuments;
    int restarts = 0;
    bool succeed = true;   // what the calls answer
    bool throwOnOpen = false;  // OpenWebAddress throws, as a failing desktop might
};

}  // namespace pw::platform
