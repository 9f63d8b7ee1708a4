#pragma once
// Settings > "Package Names...": the template the packages' names follow ({name}, {n}, {n:0W},
// {value}, {ext}; empty: the default names), with the first three names it gives for the split
// as it is set now, or why it cannot be used. OK is available only for a usable template.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "engine/run/split_run.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace pw::app {

class PackageNamesDialog final : public QDialog {
    Q_OBJECT

public:
    // job: the split as it is set now (its template is the one shown).
    explicit PackageNamesDialog(const pw::engine::SplitJob& job, QWidget* parent = nullptr);

    // The template as entered; empty: the default names.
    QString nameTemplate() const;

    // The first three names the job's packages take, or the reason its template is refused
    // (error set, no names).
    static QStringList FirstNames(const pw::engine::SplitJob& job, QString* error);

private:
    void ShowExample();

    pw::engine::SplitJob job_;
    QLineEdit* template_ = nullptr;
    QLabel* example_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace pw::app
