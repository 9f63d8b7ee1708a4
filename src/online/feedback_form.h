#pragma once
// The feedback window: like or dislike, a message and an optional e-mail address, sent to the
// maker's web service. Modal; every opening starts empty.

#include <QDialog>

#include <memory>
#include <thread>

#include "online/feedback.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pw::platform {
class Dialogs;
class RequestStop;
}

namespace pw::online {

class TFeedbackForm : public QDialog {
    Q_OBJECT

public:
    // The dialogs show the boxes and the beep; the exchange carries the request, off the
    // interface thread. Both must outlive the window.
    TFeedbackForm(pw::platform::Dialogs& dialogs, FeedbackExchange exchange,
                  QWidget* parent = nullptr);
    ~TFeedbackForm() override;

    // Controls, named as the rest of the program knows them.
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel5 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    // Shown while a request is under way: what is happening, and the way to end it.
    QLabel* LabelSending = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // The choice the two panels show.
    FeedbackChoice Choice() const;
    // The caption of a choice panel.
    static QString PanelCaption(const QFrame* panel);
    // True while a request is under way.
    bool Sending() const { return sending_; }

    // Event handlers.
    void Image1Click();
    void Image2Click();
    // Checks the message and the address, then starts the request; the outcome follows in
    // SendFinished.
    void BitBtn1Click();
    // Ends the request under way at once; the window keeps everything entered, and no outcome
    // is told.
    void ButtonCancelClick();

signals:
    // After the box that tells the outcome has been closed.
    void SendFinished(bool received);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    void SetChosen(QFrame* panel, bool chosen);
    static bool IsChosen(const QFrame* panel);
    void LimitMemoLength();
    // Switches the window between taking input and waiting for the service.
    void ShowSending(bool sending);
    // Back on the interface thread with the answer to request number `request`.
    void Delivered(const QString& answer, unsigned request);

    pw::platform::Dialogs& dialogs_;
    FeedbackExchange exchange_;
    std::thread worker_;
    std::shared_ptr<pw::platform::RequestStop> stop_;  // of the request under way
    unsigned request_ = 0;  // number of the latest request; an earlier one's answer is dropped
    bool sending_ = false;
};

}  // namespace pw::online
