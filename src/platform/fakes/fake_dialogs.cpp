#include "platform/fakes/fake_dialogs.h"

namespace pw::platform {

namespace {

template <typename T>
T TakeFront(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}

}  // namespace

MessageButton FakeDialogs::ShowMessage(QWidget*, const MessageRequest& request) {
    messages.push_back(request);
    if (onMessage) onMessage(request);
    return TakeFront(messageAnswers, request.defaultButton);
}

std::optional<QString> FakeDialogs::ChooseOpenFile(QWidget*, const OpenFileRequest& request) {
    openFileRequests.push_back(request);
    return TakeFront<std::optional<QString>>(openFileAnswers, std::nullopt);
}

std::optional<QString> FakeDialogs::ChooseFolder(QWidget*, const FolderRequest& request) {
    folderRequests.push_back(request);
    return TakeFront<std::optional<QString>>(folderAnswers, std::nullopt);
}

std::optional<QString> FakeDialogs::InputText(QWidget*, const InputRequest& request) {
    inputRequests.push_back(request);
    return TakeFront<std::optional<QString>>(inputAnswers, std::nullopt);
}

void FakeDialogs::Beep() { ++beeps; }

}  // namespace pw::platform
