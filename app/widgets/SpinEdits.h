#pragma once
// The numeric spin edits of the operation pages: a floating-point one for money limits (two
// decimals, step 1, the locale's decimal separator) and an integer one with a range.
// User-interface thread only.

class QDoubleSpinBox;
class QSpinBox;
class QString;
class QWidget;

QDoubleSpinBox* NewFloatSpinEdit(const QString& name, QWidget* parent = nullptr);
QSpinBox* NewIntSpinEdit(const QString& name, int minimum, int maximum, int value,
                         QWidget* parent = nullptr);
