/*
 * Stands in for the user by answering dialogs from queues filled beforehand. Each request is
 * recorded first, then the next answer is taken from the front of the queue for that kind of
 * dialog.
 */
#include "platform/fakes/fake_dialogs.h"

namespace pw::platform {

namespace {

MessageButton TakeFront(std::deque<MessageButton>& queue, MessageButton fallback) {
    if (queue.empty()) return fallback;
    const MessageButton front = queue.front();
    queue.pop_front();
    return front;
}

// An empty queue cancels.
std::optional<QString> TakeFront(std::deque<std::optional<QString>>& queue) {
    // A queued nullopt also cancels, but uses up its entry. A queued empty string counts as
    // confirmed and comes back as an empty text.
    if (queue.empty()) return std::nullopt;
    const bool confirmed = queue.front().has_value();
    const QString text = queue.front().value_or(QString());
    queue.pop_front();
    if (!confirmed) return std::nullopt;
    return text;
}

}  // namespace

MessageButton FakeDialogs::ShowMessage(QWidget*, const MessageRequest& request) {
    messages.push_back(request);
    // Runs after the recording and before the answer is taken, so the hook can still queue the
    // answer to this very box.
    if (onMessage) onMessage(request);
    return TakeFront(messageAnswers, request.defaultButton);
}

std::optional<QString> FakeDialogs::ChooseOpenFile(QWidget*, const OpenFileRequest& request) {
    openFileRequests.push_back(request);
    return TakeFront(openFileAnswers);
}

std::optional<QString> FakeDialogs::ChooseFolder(QWidget*, const FolderRequest& request) {
    folderRequests.push_back(request);
    return TakeFront(folderAnswers);
}

std::optional<QString> FakeDialogs::InputText(QWidget*, const InputRequest& request) {
    inputRequests.push_back(request);
    return TakeFront(inputAnswers);
}

void FakeDialogs::Beep() { ++beeps; }

}  // namespace pw::platform
