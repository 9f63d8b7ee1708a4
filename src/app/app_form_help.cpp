// The main window's Help menu and the update check of each start.

#include "app/app_form.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

#include "about/about_box.h"
#include "i18n/translate.h"
#include "identity/application_title.h"
#include "identity/online_help.h"
#include "identity/version_info.h"
#include "online/check.h"
#include "online/feedback_form.h"
#include "online/newversion.h"
#include "online/notice_box.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace pw::app {

void TAppForm::Help2Click() {
    // No browser took the page: the user gets its address to open by other means, as for the
    // download page of an update. The answer may come after the window has gone.
    const auto tell = [dialogs = &dialogs_, window = QPointer<QWidget>(this)](const QString& address) {
        if (!window) return;
        using pw::i18n::Translate;
        pw::platform::MessageRequest box;
        box.caption = identity::ApplicationTitle();
        box.text = Translate(QStringLiteral("No browser could open the help page. Its address:")) +
                   QStringLiteral("\r\r") + address;
        box.icon = pw::platform::MessageIcon::Information;
        dialogs->ShowMessage(window.data(), box);
    };
    identity::ShowOnlineHelp(shell_, identity::AppProductName, tell);
}

void TAppForm::UpdateNotifications1Click() {
    // Takes effect from the next start; the check of this one has ended (the item was disabled).
    const bool on = !UpdateNotifications1->isChecked();
    UpdateNotifications1->setChecked(on);
    pw::online::StoreShowUpdate(pw::online::UpdateCheckStoreFolder(environment_.configFolder),
                                identity::AppWindowTitle, on);
}

void TAppForm::SendFeedback1Click() {
    pw::online::TFeedbackForm form(dialogs_, &pw::online::ExchangeFeedback, this);
    form.exec();
}

void TAppForm::About1Click() {
    pw::about::TAboutBox box(dialogs_, shell_, environment_.programFolder, this);
    box.exec();
}

void TAppForm::TimerCheckerTimer() {
    if (!UpdateCheckStarted) {
        UpdateCheckStarted = true;
        pw::online::UpdateCheckSetup setup;
        setup.appWindowTitle = identity::AppWindowTitle;
        setup.appVersionText = identity::AppVersionText;
        setup.keyStoreFolder = pw::online::UpdateCheckStoreFolder(environment_.configFolder);
        setup.endpoint = environment_.service;
        // The setup is moved into the checker, so every field has to be filled in before this
        // line. Later ticks use checker_ without a null test because UpdateCheckStarted sends the
        // first tick here.
        checker_ = std::make_unique<pw::online::TChecker>(
            std::move(setup), pw::online::NoticeBoxOnInterfaceThread(this, dialogs_));
        return;
    }
    if (!checker_->UpdateCheckDone()) return;
    TimerChecker->stop();
    UpdateNotifications1->setEnabled(true);
    const pw::online::UpdateCheckValues& found = checker_->Values();
    // BuildMenu leaves the item checked, so only a value of 0 has to change the mark.
    if (found.ShowUpdateValue == 0) UpdateNotifications1->setChecked(false);
    if (found.NewVersionFound) {
        newVer_ = std::make_unique<pw::online::TNewVer>(identity::AppProductName, found.ServerVersion,
                                                        found.DownloadURL, identity::MakerWebSite(), shell_,
                                                        this, &dialogs_);
    }
}

}  // namespace pw::app
