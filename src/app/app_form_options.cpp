// The main window's options: the Settings menu and the header boxes, each stored the moment it
// changes.

#include "app/app_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include <cstdint>
#include <optional>

#include "app/app_form_layout.h"
#include "app/captioned_message_dialog.h"
#include "app/compression_table.h"
#include "app/data_folder.h"
#include "app/encoding_table.h"
#include "app/output_format_table.h"
#include "app/settings_file.h"
#include "app/package_names_dialog.h"
#include "app/settings_values.h"
#include "app/spin_edit.h"
#include "engine/output/package_naming.h"
#include "i18n/translate.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace pw::app {

// Leaves the group with nothing checked, so the caller has to check an item straight after; until
// then CheckedInputEncoding answers Ansi.
void TAppForm::ClearInputEncoding() {
    for (QAction* item : inputEncodingItems_) item->setChecked(false);
}

void TAppForm::ClearOutputEncoding() {
    for (QAction* item : outputEncodingItems_) item->setChecked(false);
}


// ---- Options ----

// Only one item of a group is ever checked by the handlers; should code leave several checked,
// the first in menu order counts, and with none checked the encoding is ANSI on both sides.
pw::engine::InputChoice TAppForm::CheckedInputEncoding() const {
    // Items and table rows are matched by position alone: item i stands for row i of
    // kInputEncodings, so menu and table must keep the same order.
    for (std::size_t i = 0; i < kInputEncodings.size(); ++i)
        if (inputEncodingItems_[i]->isChecked()) return kInputEncodings[i].choice;
    return pw::engine::InputChoice::Ansi;
}

pw::engine::OutputChoice TAppForm::CheckedOutputEncoding() const {
    for (std::size_t i = 0; i < kOutputEncodings.size(); ++i)
        if (outputEncodingItems_[i]->isChecked()) return kOutputEncodings[i].choice;
    return pw::engine::OutputChoice::Ansi;
}

// The way back from a choice to its menu item: the index of the choice's table row is also the
// index of the item.
QAction* TAppForm::InputEncodingItem(pw::engine::InputChoice choice) const {
    return inputEncodingItems_[EncodingIndex(kInputEncodings, choice)];
}

QAction* TAppForm::OutputEncodingItem(pw::engine::OutputChoice choice) const {
    return outputEncodingItems_[EncodingIndex(kOutputEncodings, choice)];
}

void TAppForm::InputEncodingClick(pw::engine::InputChoice choice) {
    ClearInputEncoding();
    InputEncodingItem(choice)->setChecked(true);
    StoreSetting(kKeyInputEncoding, InputEncodingText(choice));
    // Rows are counted in the encoding the split reads: UTF-16 breaks lines at other bytes.
    const QString input = Edit1->text();
    if (CountInputLines1->isChecked() && input != kNotChosenText &&
        QFileInfo(input).isFile()) {
        DosyaSec(input);
        DegisimKontrol();
    }
}

pw::engine::Compression TAppForm::CheckedCompression() const {
    for (std::size_t i = 0; i < kCompressions.size(); ++i)
        if (compressionItems_[i]->isChecked()) return kCompressions[i].choice;
    return pw::engine::Compression::None;
}

// One pass both sets and clears: choosing Gzip leaves the three items at unchecked, checked,
// unchecked, so no separate clearing step is needed.
void TAppForm::CompressionClick(pw::engine::Compression compression) {
    for (std::size_t i = 0; i < kCompressions.size(); ++i)
        compressionItems_[i]->setChecked(kCompressions[i].choice == compression);
    StoreSetting(kKeyCompressPackages, CompressionText(compression));
}

// With nothing checked the answer is Csv, the format for which ShowOutputFormat enables the text
// options.
pw::engine::PackageFormat TAppForm::CheckedOutputFormat() const {
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i)
        if (outputFormatItems_[i]->isChecked()) return kOutputFormats[i].choice;
    return pw::engine::PackageFormat::Csv;
}

// Brings the menu in line with a format without storing it; OutputFormatClick adds the storing.
void TAppForm::ShowOutputFormat(pw::engine::PackageFormat format) {
    // Remembered apart from the check marks, because Qt may already have toggled the clicked item
    // when a handler runs; OutputFormatClick needs the format shown before the click.
    shownOutputFormat_ = format;
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i)
        outputFormatItems_[i]->setChecked(kOutputFormats[i].choice == format);
    // Encoding, extension and compression can be changed only for Csv. For another format the
    // items are greyed out, but their marks and the stored extension stay and are there again on
    // return to Csv.
    const bool text = format == pw::engine::PackageFormat::Csv;
    OutputEncoding1->menuAction()->setEnabled(text);
    OutputFileExtension1->setEnabled(text);
    CompressPackages1->menuAction()->setEnabled(text);
}

bool TAppForm::RowsAreRecords() const {
    return KeepQuotedLineBreaks1->isChecked() ||
           CheckedOutputFormat() == pw::engine::PackageFormat::Xlsx;
}

// Workbook rows are records: the input is counted again when that changes what a row is.
void TAppForm::OutputFormatClick(pw::engine::PackageFormat format) {
    // Taken before ShowOutputFormat overwrites shownOutputFormat_. Going from Csv to Xlsx with
    // KeepQuotedLineBreaks1 off turns false into true and the input is counted again; with it on,
    // both values are true and only the estimate is redone.
    const bool recordsBefore = KeepQuotedLineBreaks1->isChecked() ||
                               shownOutputFormat_ == pw::engine::PackageFormat::Xlsx;
    ShowOutputFormat(format);
    StoreSetting(kKeyOutputFormat, OutputFormatText(format));
    const QString input = Edit1->text();
    // The field may hold the placeholder text, or a path whose file has gone since it was chosen;
    // in both cases the estimate is redone from the InputRowCount already known.
    if (RowsAreRecords() != recordsBefore && input != kNotChosenText &&
        QFileInfo(input).isFile()) {
        DosyaSec(input);
        DegisimKontrol();
    } else {
        // A sheet's rows bound the packages' rows: the estimate follows.
        KacDosyaOlusacak(static_cast<std::uint64_t>(InputRowCount),
                         static_cast<std::uint64_t>(RowsForEstimate()));
    }
}

void TAppForm::OutputEncodingClick(pw::engine::OutputChoice choice) {
    ClearOutputEncoding();
    OutputEncodingItem(choice)->setChecked(true);
    StoreSetting(kKeyOutputEncoding, OutputEncodingText(choice));
}

// These ten slots differ only in the choice they pass on; marking the item and storing the setting
// happen in the two shared handlers.
void TAppForm::AutoDetect1Click() { InputEncodingClick(pw::engine::InputChoice::AutoDetect); }
void TAppForm::ANSI1Click() { InputEncodingClick(pw::engine::InputChoice::Ansi); }
void TAppForm::UTF81Click() { InputEncodingClick(pw::engine::InputChoice::Utf8); }
void TAppForm::UTF16BE1Click() { InputEncodingClick(pw::engine::InputChoice::Utf16BE); }
void TAppForm::UTF16LE1Click() { InputEncodingClick(pw::engine::InputChoice::Utf16LE); }
void TAppForm::ANSI2Click() { OutputEncodingClick(pw::engine::OutputChoice::Ansi); }
void TAppForm::UTF82Click() { OutputEncodingClick(pw::engine::OutputChoice::Utf8); }
void TAppForm::UTF8BOM1Click() { OutputEncodingClick(pw::engine::OutputChoice::Utf8Bom); }
void TAppForm::UTF16BEBOM1Click() { OutputEncodingClick(pw::engine::OutputChoice::Utf16BEBom); }
void TAppForm::UTF16LEBOM1Click() { OutputEncodingClick(pw::engine::OutputChoice::Utf16LEBom); }

void TAppForm::OutputFileExtension1Click() {
    const QString prompt = QStringLiteral("Current extension: ") + OutputExtension +
                           QStringLiteral("\r\rEnter new extension:");
    pw::platform::InputRequest request;
    request.caption = QStringLiteral("Output File Extension");
    request.prompt = prompt;
    // Filled in and selected: Enter keeps it, typing replaces it.
    request.text = OutputExtension;
    std::optional<QString> entered;
    while ((entered = dialogs_.InputText(this, request))) {
        if (!pw::engine::IsUsableExtension(entered->toStdString())) {
            // "/" (or NUL) would put packages into another folder, a control character or ".."
            // makes names other tools stumble on: the box comes back saying so, with the text as
            // typed.
            request.prompt = QStringLiteral("Current extension: ") + OutputExtension +
                             QStringLiteral("\r\r") +
                             QString::fromUtf8(pw::engine::kBadExtensionText) +
                             QStringLiteral(".\rEnter new extension:");
            request.text = *entered;
            continue;
        }
        // An emptied box takes the extension away only when the user says so; otherwise the
        // box comes back as it opened.
        if (entered->isEmpty() && !OutputExtension.isEmpty() &&
            !AskFirst(pw::i18n::Translate(QStringLiteral("Save the packages with no extension?")))) {
            request.prompt = prompt;
            request.text = OutputExtension;
            continue;
        }
        break;
    }
    if (!entered) return;
    OutputExtension = *entered;  // as typed: no trimming, no dot added
    StoreSetting(kKeyOutputFileExtension, OutputExtension);
}

void TAppForm::PackageNames1Click() {
    PackageNamesDialog dialog(CurrentSplitJob(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    PackageNameTemplate = dialog.nameTemplate();
    StoreSetting(kKeyPackageNameTemplate, PackageNameTemplate);
}

// Takes the item's mark as the state before the click and flips it here, so it has to run while
// the item still shows the old state. The check box handlers further down read the new state
// instead.
void TAppForm::CountInputLines1Click() {
    const bool counting = !CountInputLines1->isChecked();
    StoreSetting(kKeyCountInputLines, FlagText(counting));
    CountInputLines1->setChecked(counting);
    // Drops the old count, so that no estimate is made from a number that is no longer kept up.
    if (!counting) InputRowCount = 0;
    const QString input = Edit1->text();
    if (input != kNotChosenText && QFileInfo(input).isFile()) {
        // Lets pending events such as repaints through before the input is gone over, which can
        // hold up the window.
        QCoreApplication::processEvents();
        DosyaSec(input);
        DegisimKontrol();
    }
}

// Flips the mark like CountInputLines1Click, but the input is not read again.
void TAppForm::KeepOriginalFilename1Click() {
    const bool keep = !KeepOriginalFilename1->isChecked();
    StoreSetting(kKeyKeepOriginalFilename, FlagText(keep));
    KeepOriginalFilename1->setChecked(keep);
}

// Rows then are records: the input is counted again as such.
void TAppForm::KeepQuotedLineBreaks1Click() {
    const bool keep = !KeepQuotedLineBreaks1->isChecked();
    StoreSetting(kKeyKeepQuotedLineBreaks, FlagText(keep));
    // The mark has to be set before the input is counted again, since RowsAreRecords takes its
    // answer from it.
    KeepQuotedLineBreaks1->setChecked(keep);
    const QString input = Edit1->text();
    if (input != kNotChosenText && QFileInfo(input).isFile()) {
        DosyaSec(input);
        DegisimKontrol();
    }
}

void TAppForm::CheckBox1Click() {
    StoreSetting(kKeyFirstRowHeader, FlagText(CheckBox1->isChecked()));
    if (CheckBox1->isChecked()) {
        CheckBox2->setEnabled(true);
    } else {
        CheckBox2->setChecked(false);
        CheckBox2->setEnabled(false);
    }
    // The first row becomes a value of its own, or stops being one; without a column, a header
    // line is no data row: the estimate follows either way (ShowByColumn shows it).
    if (SplitsByColumn()) CountColumnValuesForEstimate();
    ShowByColumn();
}

void TAppForm::CheckBox2Click() {
    StoreSetting(kKeyIncludeHeader, FlagText(CheckBox2->isChecked()));
    // A repeated header takes a row of each sheet.
    KacDosyaOlusacak(static_cast<std::uint64_t>(InputRowCount),
                     static_cast<std::uint64_t>(RowsForEstimate()));
}

// Zero is stored like any other value, but the estimate is left as it stands.
void TAppForm::SpinEdit1Change() {
    const int rows = SpinEdit1->Value();
    StoreSetting(kKeyNumber, QString::number(rows));
    if (rows != 0)
        KacDosyaOlusacak(static_cast<std::uint64_t>(InputRowCount),
                         static_cast<std::uint64_t>(RowsForEstimate()));
}

void TAppForm::ResettoDefaults1Click() {
    using pw::i18n::Translate;
    using pw::platform::MessageButton;
    const MessageButton answer = CaptionedMessageDialog(
        dialogs_, this, Translate(QStringLiteral("Restart Application?")),
        pw::platform::MessageIcon::Confirmation, MessageButton::Yes | MessageButton::No,
        Translate(QStringLiteral("Confirmation")),
        {Translate(QStringLiteral("Yes")), Translate(QStringLiteral("No"))});
    // Any other answer, a closed box included, leaves the settings and the running program
    // untouched.
    if (answer != MessageButton::Yes) return;
    // The new instance starts without a settings file, that is with every default; this one
    // writes nothing more.
    QFile::remove(DataFolder + kSettingsFileName);
    QCoreApplication::processEvents();
    // Must come after the removal, or the new instance could still read the old settings.
    shell_.StartProgramAgain();
    // Only asks the event loop to end; this handler still returns normally.
    QCoreApplication::quit();
}

}  // namespace pw::app
