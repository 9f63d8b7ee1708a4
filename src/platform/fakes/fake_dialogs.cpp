/*
 * Answers dialog calls without opening anything: requests are recorded, then answered from the
 * front of the queue for that kind of dialog. Answers are therefore matched to calls by order
 * alone, not by what the request says.
 */
#include "platform/fakes/fake_dialogs.h"

namespace pw::platform {

namespace {

// With Yes and No queued and Ok as fallback, three calls return Yes, No, Ok.
MessageButton TakeFront(std::deque<MessageButton>& queue, MessageButton fallback) {
    if (queue.empty()) return fallback;
    const MessageButton front = queue.front();
    queue.pop_front();
    return front;
}

// An empty queue cancels.
std::optional<QString> TakeFront(std::deque<std::optional<QString>>& queue) {
    if (queue.empty()) return std::nullopt;
    // Both parts are copied out before the pop destroys the entry. A queued nullopt cancels, while
    // a queued empty string counts as confirmed.
    const bool confirmed = queue.front().has_value();
    const QString text = queue.front().value_or(QString());
    queue.pop_front();
    if (!confirmed) return std::nullopt;
    return text;
}

}  // namespace

MessageButton FakeDialogs::ShowMessage(QWidget*, const MessageRequest& request) {
    MessageWithdrawal* const withdrawal = request.withdrawal;
    // Returning before the push keeps a box that never opened out of messages.
    if (withdrawal && withdrawal->withdrawn()) return MessageButton::None;
    messages.push_back(request);
    // A question taken back while it is "open" answers nothing and keeps the scripted answer.
    if (withdrawal) withdrawal->SetCloser([] {});
    // The callback may call Withdraw() on the request's withdrawal, hence the second check below.
    if (onMessage) onMessage(request);
    if (withdrawal) {
        withdrawal->SetCloser({});
        if (withdrawal->withdrawn()) return MessageButton::None;
    }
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
