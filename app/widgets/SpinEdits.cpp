#include "app/widgets/SpinEdits.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

namespace {
// Wide enough for the largest values that the edits take.
constexpr int kSpinWidth = 130;
// A money limit has no natural bound; this one keeps the value exact in two decimals.
constexpr double kFloatBound = 999999999.99;
}  // namespace

QDoubleSpinBox* NewFloatSpinEdit(const QString& name, QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(name);
    spin->setDecimals(2);
    spin->setSingleStep(1.0);
    spin->setRange(-kFloatBound, kFloatBound);
    spin->setValue(0.0);
    spin->setMinimumWidth(kSpinWidth);
    return spin;
}

QSpinBox* NewIntSpinEdit(const QString& name, int minimum, int maximum, int value,
                         QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setMinimumWidth(kSpinWidth / 2);
    return spin;
}
