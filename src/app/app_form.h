#pragma once
// The main window: input file, output folder, rows per package, header options, the Split
// command, and the menus. The state of the current job lives in the controls; every action
// reads them afresh. Its parts: creation and window state (app_form.cpp), the controls and menus
// (app_form_layout.cpp), the input and output (app_form_input.cpp), the options
// (app_form_options.cpp), the Help menu (app_form_help.cpp); the split run is a SplitController.

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/app_environment.h"
#include "engine/input/inspection.h"
#include "engine/run/split_run.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace pw::platform {
class Dialogs;
class MessageWithdrawal;
class Shell;
}
namespace pw::online {
class TChecker;
class TNewVer;
}

namespace pw::engine {
class ConvertedWorkbooks;
struct InputInspection;
}

namespace pw::app {

class ElidedLabel;
class SettingsFile;
class SpinEdit;
class SplitController;

class TAppForm : public QMainWindow {
    Q_OBJECT

public:
    // The dialogs serve every box and chooser the window shows, the shell opens web pages and
    // starts the program again; both must outlive the window. The environment says where the
    // program, its data and its languages live and what the command line holds.
    TAppForm(pw::platform::Dialogs& dialogs, pw::platform::Shell& shell,
             AppEnvironment environment, QWidget* parent = nullptr);
    ~TAppForm() override;

    // Controls, named as the rest of the program knows them.
    QPushButton* Button3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QWidget* Panel3 = nullptr;
    SpinEdit* SpinEdit1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* Button5 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* TimerChecker = nullptr;
    QTimer* TimerParam = nullptr;

    // MainMenu1.
    QMenu* File1 = nullptr;
    QAction* SelectCSVFile1 = nullptr;
    QAction* SelectOutputFolder1 = nullptr;
    QAction* N2 = nullptr;
    QAction* SplitCSVIntoMultipleFiles1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Settings1 = nullptr;
    QMenu* InputEncoding1 = nullptr;
    QAction* AutoDetect1 = nullptr;
    QAction* ANSI1 = nullptr;
    QAction* UTF81 = nullptr;
    QAction* UTF16BE1 = nullptr;
    QAction* UTF16LE1 = nullptr;
    QMenu* OutputEncoding1 = nullptr;
    QAction* ANSI2 = nullptr;
    QAction* UTF82 = nullptr;
    QAction* UTF8BOM1 = nullptr;
    QAction* UTF16BEBOM1 = nullptr;
    QAction* UTF16LEBOM1 = nullptr;
    QAction* OutputFileExtension1 = nullptr;
    QAction* PackageNames1 = nullptr;
    QMenu* CompressPackages1 = nullptr;  // one exclusive item per row of kCompressions
    QMenu* OutputFormat1 = nullptr;      // one exclusive item per row of kOutputFormats
    QAction* SplitByColumn1 = nullptr;
    QAction* N5 = nullptr;
    QAction* CountInputLines1 = nullptr;
    QAction* KeepOriginalFilename1 = nullptr;
    QAction* KeepQuotedLineBreaks1 = nullptr;
    QAction* N4 = nullptr;
    QAction* ResettoDefaults1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* N3 = nullptr;
    QAction* UpdateNotifications1 = nullptr;
    QAction* UpdateNotificationsBar = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;

    // Values of the current job that live outside the controls.
    QString OutputExtension = QStringLiteral(".csv");  // appended to every package name
    QString LastFolder;  // the last folder chosen; where a chooser starts when its field has none
    QString ListSeparator;                             // the user locale's list separator
    std::int64_t InputRowCount = 0;  // rows counted in the current input; 0 when not counted
    bool UpdateCheckStarted = false;  // TimerChecker has started this start's update check
    // Settings > Split by Column: the columns chosen for the input ByColumnInput (1-based, in
    // order) and their titles; none: the ordinary split. Another input forgets them.
    std::vector<std::int64_t> ByColumns;
    QStringList ByColumnTitles;
    QString ByColumnInput;
    QString PackageNameTemplate;  // the names' template (stored); empty: the default names
    bool ByColumnFolders = false;   // Split by Column: a folder per value (stored)
    bool ByColumnLimitRows = true;  // the rows box limits each value's packages (stored)

    // The update check of this start (once started) and the popup it may open (at most once).
    const pw::online::TChecker* UpdateChecker() const { return checker_.get(); }
    pw::online::TNewVer* NewVer() const { return newVer_.get(); }

    // The text of the status bar's single panel.
    QString StatusText() const;
    void SetStatusText(const QString& text);

    // Enables the Split button once both the input file and the output folder are chosen.
    void DegisimKontrol();
    void ClearInputEncoding();
    void ClearOutputEncoding();
    // Takes a file as the input; fills the output folder with its folder when none is chosen.
    // Then shows its name, size and row count in the status bar and the package estimate.
    void DosyaSec(const QString& dosyaadi);
    // The package estimate beside the rows box; hidden when either number is 0.
    void KacDosyaOlusacak(std::uint64_t satirsayisi, std::uint64_t kacarsatir);
    // Starts the split run over a copy of the current controls on a worker thread; the window
    // shows its progress and stays usable. Nothing happens while a run is going on.
    void StremWriterKullanarakDosyalariYaz();
    bool IsSplitRunning() const;
    // Asks the running split to stop after the line being written; nothing without a run.
    void CancelSplit();

    // The progress bar right of the status text: a share of the work (0-100), or the busy
    // indicator for work of unknown length (a workbook being converted); hidden when idle.
    void ShowProgress(int percent);
    void ShowBusyProgress();
    void HideProgress();
    int ProgressValue() const;
    // The job the controls describe right now; a split run takes a copy when it starts.
    virtual pw::engine::SplitJob CurrentSplitJob() const;

    // Event handlers.
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void SelectCSVFile1Click();
    void SelectOutputFolder1Click();
    void SplitCSVIntoMultipleFiles1Click();
    void Exit1Click();
    void AutoDetect1Click();
    void ANSI1Click();
    void UTF81Click();
    void UTF16BE1Click();
    void UTF16LE1Click();
    void ANSI2Click();
    void UTF82Click();
    void UTF8BOM1Click();
    void UTF16BEBOM1Click();
    void UTF16LEBOM1Click();
    void OutputFileExtension1Click();
    void PackageNames1Click();
    void CountInputLines1Click();
    void KeepOriginalFilename1Click();
    void KeepQuotedLineBreaks1Click();
    // Shows the input's first rows and lets the user choose the column to split by.
    void SplitByColumn1Click();
    // A column is chosen for the current input: the split makes packages per value.
    bool SplitsByColumn() const;
    // Why Output Format offers no workbooks while a column is chosen.
    static QString ByColumnWorkbooksText();
    void ResettoDefaults1Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void SpinEdit1Change();
    void Help2Click();
    void UpdateNotifications1Click();
    void SendFeedback1Click();
    void About1Click();
    void TimerParamTimer();
    void TimerCheckerTimer();

signals:
    void StatusTextChanged(const QString& text);
    // The progress bar moved to another percentage.
    void ProgressChanged(int percent);
    // A split run has ended and its box, if any, has been answered.
    void SplitFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Files and folders dropped from a file manager.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Construction of the controls and menus (app_form_layout.cpp).
    void BuildControls();
    void BuildMenu();
    void ConnectHandlers();

    // The creation sequence, in order.
    void SetIdentityAndCaption();
    void RegisterForDroppedFiles();
    void ChooseDataFolder();
    void OpenSettingsFile();
    void CaptureListSeparator();
    void ApplyStoredSettings();
    void LoadInterfaceLanguage();

    // Lets drops reach the window from programs running with other rights; nothing on Linux.
    void AcceptDroppedFiles(bool accept);

    // What follows the first two steps of taking an input file: its inspection.
    void InspectInputFile(const QString& path);
    // A workbook or a compressed file counted off this thread; the Split button (its Cancel) and
    // Escape stop it. Nothing when stopped; throws what the inspection throws.
    std::optional<pw::engine::InputInspection> CountOffUiThread(const std::string& local,
                                                                bool workbook);
    void CancelCount();
    // The folder a chooser was last used in, stored as LastFolder.
    void RememberFolder(const QString& folder);
    // The rows per package as the estimate reads them: the field's text, or 50.
    std::int64_t RowsForEstimate() const;
    // How the input is counted: as the split will read it.
    pw::engine::CountRules CountRulesOfInput() const;

    // A failure while the window is created: shown once, then the window carries on.
    void ShowStartupError(const QString& text);

    // Writes one option to the settings file the moment it changes.
    void StoreSetting(const QString& key, const QString& value);

    // The encoding menus, one item per row of their tables and in the same order.
    pw::engine::InputChoice CheckedInputEncoding() const;
    pw::engine::OutputChoice CheckedOutputEncoding() const;
    QAction* InputEncodingItem(pw::engine::InputChoice choice) const;
    QAction* OutputEncodingItem(pw::engine::OutputChoice choice) const;
    void InputEncodingClick(pw::engine::InputChoice choice);
    void OutputEncodingClick(pw::engine::OutputChoice choice);
    // Settings > Compress Packages: the checked format, and choosing one (stored at once).
    pw::engine::Compression CheckedCompression() const;
    void CompressionClick(pw::engine::Compression compression);
    // Settings > Output Format: the checked format, and choosing one (stored at once). Workbooks
    // have no encoding, extension or compression to choose: those items are disabled meanwhile.
    pw::engine::PackageFormat CheckedOutputFormat() const;
    void OutputFormatClick(pw::engine::PackageFormat format);
    void ShowOutputFormat(pw::engine::PackageFormat format);
    // Split by Column in the window: the status bar's panel naming the column, Output Format's
    // workbooks held back while it holds, and the estimate per value (app_form_by_column.cpp).
    void ShowByColumn();
    // The rows of each value of the chosen column, counted (off this thread) when Count Input
    // Lines counts the input; none otherwise, and the estimate is hidden.
    void CountColumnValuesForEstimate();
    void ShowValueEstimate(std::int64_t rowsPerPackage);
    // Rows are read as CSV records: asked for, or implied by workbook packages.
    bool RowsAreRecords() const;
    void ChooseInputFile();
    void ChooseOutputFolder();
    // A Yes/No question under the caption "Confirmation", No by default: true for Yes. A
    // withdrawn question answers false.
    bool AskFirst(const QString& question, pw::platform::MessageWithdrawal* withdrawal = nullptr);

    // Runs one user action; a failure ends it in the general error box.
    void RunAction(const std::function<void()>& action);

    pw::platform::Dialogs& dialogs_;
    pw::platform::Shell& shell_;
    const AppEnvironment environment_;
    std::unique_ptr<SettingsFile> settings_;
    std::array<QAction*, 5> inputEncodingItems_{};
    std::array<QAction*, 5> outputEncodingItems_{};
    std::array<QAction*, 3> compressionItems_{};
    std::array<QAction*, 2> outputFormatItems_{};
    // The format last shown: the menu's group has already moved its mark when a choice arrives.
    pw::engine::PackageFormat shownOutputFormat_ = pw::engine::PackageFormat::Csv;
    ElidedLabel* statusPanel_ = nullptr;
    QLabel* byColumnPanel_ = nullptr;  // the column split by, while one is chosen
    QAction* workbooksHeldBack_ = nullptr;  // Output Format's line saying why, meanwhile
    std::optional<pw::engine::ValueRowCounts> valueRows_;  // see CountColumnValuesForEstimate
    QProgressBar* progressBar_ = nullptr;

    // The split run on its worker thread.
    std::unique_ptr<SplitController> split_;
    // The text of the last workbook read, so that splitting it does not read it again.
    std::unique_ptr<pw::engine::ConvertedWorkbooks> keptWorkbooks_;
    // Set while a workbook is being read for its row count: closing the window stops it.
    std::optional<std::stop_source> workbookCountStop_;
    bool countCancelled_ = false;  // the count was stopped by the user, not by closing
    bool inputUnusable_ = false;   // the input proved it cannot be split (a damaged workbook)
    QString inputUnusableReason_;  // and why
    // Why Split is off, for the menu item that cannot start it.
    QString NothingToSplitText() const;
    std::unique_ptr<pw::online::TNewVer> newVer_;
    // "Stop it and close?" while it is open: taken back when the run ends first.
    pw::platform::MessageWithdrawal* closeQuestion_ = nullptr;
    // Declared last, so destroyed first: ends a waiting check before anything it might use goes.
    std::unique_ptr<pw::online::TChecker> checker_;
};

}  // namespace pw::app
