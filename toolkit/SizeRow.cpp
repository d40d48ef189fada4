/*
 * Fill writes stored values into the three controls with their signals blocked and clears the
 * touched flags. A user's change re-emits the control's signal and sets its flag, after which
 * Limit and Unit read the control instead of the stored value.
 */
#include "toolkit/SizeRow.h"

#include "toolkit/WholeNumberBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

TSizeRow::TSizeRow(QCheckBox* box, TWholeNumberBox* limit, QComboBox* unit)
    : QObject(box)
    , FBox(box)
    , FLimit(limit)
    , FUnit(unit)
{
    // The range comes first: a spin box clamps every value set while its range is narrower.
    FLimit->setRange(0, std::numeric_limits<std::int32_t>::max());
    if (FUnit->count() == 0) {
        FUnit->addItems({tr("Bytes"), tr("KBytes"), tr("MBytes")});
    }
    connect(FBox, &QCheckBox::toggled, this, [this](bool on) {
        // Enabled states follow the box before Toggled goes out.
        UpdateEnabled();
        Q_EMIT Toggled(on);
    });
    connect(FLimit, &TWholeNumberBox::valueChanged, this, [this](int value) {
        FLimitTouched = true;
        Q_EMIT LimitChanged(value);
    });
    connect(FUnit, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 comes from an emptied list or no current item; it is not a user's choice.
        if (index < 0) {
            return;
        }
        FUnitTouched = true;
        Q_EMIT UnitChanged(std::uint8_t(index));
    });
    UpdateEnabled();
}

void TSizeRow::Fill(bool on, std::int64_t limit, std::uint8_t unit)
{
    const QSignalBlocker blockBox(FBox);
    const QSignalBlocker blockLimit(FLimit);
    const QSignalBlocker blockUnit(FUnit);
    FStoredLimit = limit;
    FStoredUnit = unit;
    FLimitTouched = false;
    FUnitTouched = false;
    FBox->setChecked(on);
    FLimit->setValue(
        int(std::clamp<std::int64_t>(limit, 0, std::numeric_limits<std::int32_t>::max())));
    // Example: with the three units, a stored unit of 5 shows "Bytes" while Unit() still returns
    // 5.
    FUnit->setCurrentIndex(unit < FUnit->count() ? unit : 0);
    UpdateEnabled();
}

bool TSizeRow::IsOn() const
{
    return FBox->isChecked();
}

std::int64_t TSizeRow::Limit() const
{
    const int shown = FLimit->ShownNumber();
    // The shown number differs from value() while typing is not committed; that counts as a change
    // too.
    return FLimitTouched || shown != FLimit->value() ? std::int64_t(shown) : FStoredLimit;
}

std::uint8_t TSizeRow::Unit() const
{
    return FUnitTouched ? std::uint8_t(std::max(FUnit->currentIndex(), 0)) : FStoredUnit;
}

void TSizeRow::UpdateEnabled()
{
    FLimit->setEnabled(FBox->isChecked());
    FUnit->setEnabled(FBox->isChecked());
}
