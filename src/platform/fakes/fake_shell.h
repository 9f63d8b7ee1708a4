#pragma once
// A shell for tests: records what the program asked it to open or start, opens nothing.

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include "platform/shell.h"

namespace pw::platform {

class FakeShell final : public Shell {
public:
    bool OpenWebAddress(const QString& address) override;
    void OpenWebAddressThen(const QString& address, std::function<void(bool)> taken) override;
    bool OpenDocument(const QString& path) override;
    bool StartProgramAgain() override;

    QStringList openedAddresses;  // every address passed to OpenWebAddress, refused ones too
    QStringList openedDocuments;
    int restarts = 0;
    bool succeed = true;   // what the calls answer
    bool throwOnOpen = false;  // OpenWebAddress throws, as a failing desktop might
    // OpenWebAddressThen keeps its answer here instead of giving it at once (as the desktop does
    // once its opener has answered); Answer() gives it.
    bool answerLater = false;
    std::function<void()> pendingAnswer;
    void Answer() { std::exchange(pendingAnswer, nullptr)(); }
};

}  // namespace pw::platform
