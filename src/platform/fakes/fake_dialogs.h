#pragma once
// Dialogs for tests: records every box and chooser shown and answers from a script.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dialogs.h"

namespace pw::platform {

class FakeDialogs final : public Dialogs {
public:
    // What was shown, in order.
    std::vector<MessageRequest> messages;
    std::vector<OpenFileRequest> openFileRequests;
    std::vector<FolderRequest> folderRequests;
    std::vector<InputRequest> inputRequests;
    int beeps = 0;

    // Scripted answers, used up front to back. An empty queue answers a message box with its
    // default button and cancels a chooser or input box.
    std::deque<MessageButton> messageAnswers;
    std::deque<std::optional<QString>> openFileAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<std::optional<QString>> inputAnswers;

    // Runs while a message box is "open", before it is answered.
    std::function<void(const MessageRequest&)> onMessage;

    MessageButton ShowMessage(QWidget* parent, const MessageRequest& request) override;
    std::optional<QString> ChooseOpenFile(QWidget* parent, const OpenFileRequest& request) override;
    std::optional<QString> ChooseFolder(QWidget* parent, const FolderRequest& request) override;
    std::optional<QString> InputText(QWidget* parent, const InputRequest& request) override;
    void Beep() override;
};

}  // namespace pw::platform
