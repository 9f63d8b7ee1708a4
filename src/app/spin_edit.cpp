#include "app/spin_edit.h"

#include <QLineEdit>

#include <algorithm>

namespace pw::app {

SpinEdit::SpinEdit(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::Changed);
    lineEdit()->setText(QString::number(minimum_));
}

int SpinEdit::Value() const {
    bool ok = false;
    const int value = text().trimmed().toInt(&ok);
    return ok ? value : minimum_;
}

void SpinEdit::SetValue(long long value) {
    const long long clamped = std::clamp<long long>(value, minimum_, maximum_);
    const QString text = QString::number(clamped);
    if (lineEdit()->text() != text) lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps) {
    SetValue(static_cast<long long>(Value()) + steps);
    selectAll();
}

QValidator::State SpinEdit::validate(QString& input, int&) const {
    // Digits with an optional sign; the range is applied when the field is left.
    qsizetype i = 0;
    if (i < input.size() && (input[i] == QLatin1Char('-') || input[i] == QLatin1Char('+'))) ++i;
    for (; i < input.size(); ++i)
        if (!input[i].isDigit() || input[i].unicode() > '9') return QValidator::Invalid;
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    StepEnabled enabled = StepNone;
    const int value = Value();
    if (value < maximum_) enabled |= StepUpEnabled;
    if (value > minimum_) enabled |= StepDownEnabled;
    return enabled;
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    // Only a number out of range is corrected; an empty field stays empty (and reads as the
    // minimum).
    const int value = Value();
    if (value < minimum_ || value > maximum_) SetValue(value);
}

}  // namespace pw::app
