/*
 * Lets the user edit the package name template and previews the first names it gives after each
 * change. The constructor fills the controls, then ShowExample puts the typed text into a copy of
 * the job and has FirstNames try it. A refused template shows its error in place of the example
 * and disables OK until the text is usable again.
 */
#include "app/package_names_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ok_cancel_buttons.h"
#include "engine/output/package_name_template.h"
#include "i18n/translate.h"

namespace pw::app {

using pw::i18n::Translate;

PackageNamesDialog::PackageNamesDialog(const pw::engine::SplitJob& job, QWidget* parent)
    : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("PackageNamesDialog"));
    setWindowTitle(Translate(QStringLiteral("Package Names")));
    auto* layout = new QVBoxLayout(this);
    // The placeholders go in after the lookup: a language file's key ends at its first "}".
    auto* prompt = new QLabel(
        Translate(QStringLiteral("Name template (%1; empty: the default names):"))
            .arg(QStringLiteral("{name}, {n}, {n:03}, {value}, {ext}")),
        this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    template_ = new QLineEdit(QString::fromStdString(job.nameTemplate), this);
    template_->setObjectName(QStringLiteral("NameTemplate"));
    // Shown only while the field is empty; nameTemplate() still returns an empty text then.
    template_->setPlaceholderText(job.byColumn ? QStringLiteral("{name}_{value}{ext}")
                                               : QStringLiteral("{name}_{n}{ext}"));
    template_->setAccessibleName(Translate(QStringLiteral("Name template")));
    prompt->setBuddy(template_);
    layout->addWidget(template_);
    example_ = new QLabel(this);
    example_->setObjectName(QStringLiteral("NameExample"));
    example_->setWordWrap(true);
    // Typed characters such as "<b>" can reach this label and must not be read as markup.
    example_->setTextFormat(Qt::PlainText);
    layout->addWidget(example_);
    buttons_ = OkCancelButtons(this);
    layout->addWidget(buttons_);
    // The initial text was set before this connection, so the first example needs the direct call
    // below; both use example_ and buttons_, which must exist by now.
    connect(template_, &QLineEdit::textChanged, this, [this] { ShowExample(); });
    ShowExample();
    resize(480, sizeHint().height());
}

QString PackageNamesDialog::nameTemplate() const { return template_->text(); }

// Requests three names, with A, B and C passed as sample values. A SplitError becomes an empty
// list, its text going to error unless that is null; other exceptions pass through.
QStringList PackageNamesDialog::FirstNames(const pw::engine::SplitJob& job, QString* error) {
    try {
        QStringList names;
        for (const std::string& name : pw::engine::FirstPackageNames(job, 3, {"A", "B", "C"})) {
            names << QString::fromStdString(name);
        }
        return names;
    } catch (const pw::engine::SplitError& refused) {
        if (error != nullptr) *error = QString::fromUtf8(refused.what());
        return {};
    }
}

void PackageNamesDialog::ShowExample() {
    pw::engine::SplitJob job = job_;
    job.nameTemplate = template_->text().toStdString();
    QString error;
    const QStringList names = FirstNames(job, &error);
    const bool usable = !names.isEmpty();
    example_->setText(usable ? Translate(QStringLiteral("Example: %1")).arg(names.join(QStringLiteral(", ")))
                             : error);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(usable);
}

}  // namespace pw::app
