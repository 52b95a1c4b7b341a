/*
 * Declares the integer field; its protected constructor lets subclasses reuse its parsing and
 * display under another field type.
 */
#pragma once

#include "TField.h"

// A 32-bit signed whole number, written in decimal digits.
class TIntegerField : public TField
{
public:
    TIntegerField(TDataSet *dataSet, const QString &fieldName) : TIntegerField(dataSet, fieldName, TFieldType::Integer) {}

    QString DisplayText() const override;
    void setAsString(const QString &text) override;
    bool IsValidChar(QChar c) const override;

protected:
    TIntegerField(TDataSet *dataSet, const QString &fieldName, TFieldType type)
        : TField(dataSet, fieldName, type, TFieldKind::fkData) {}
    // Assigned values are converted with toInt before they reach the dataset.
    QVariant normalised(const QVariant &value) const override { return value.toInt(); }
};
