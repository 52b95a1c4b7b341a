/*
 * Builds, reads and compares the compact slots declared with TRecordValues. set sorts a QVariant
 * into one of the typed setters, at turns a slot back into a QVariant, and sameValue compares two
 * records slot by slot without making QVariants. Text bytes are appended to the shared block and
 * found again by their offset and length.
 */
#include "RecordValues.h"

bool TRecordValues::isComplete() const
{
    for (const Slot &s : m_slots)
        if (s.kind == Unread)
            return false;
    return true;
}

bool TRecordValues::sameValue(int i, const TRecordValues &other) const
{
    // A slot past the end of either record counts as different.
    if (i >= size() || i >= other.size())
        return false;
    const Slot &a = m_slots[i];
    const Slot &b = other.m_slots[i];
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Null:
        return true;
    case Unread:
        return false;
    // Plain == on doubles: 0.0 equals -0.0, and a NaN differs even from itself.
    case Double:
        return a.d == b.d;
    case Int:
    case Date:
        return a.n == b.n;
    case Text:
        // Texts compare byte for byte, each read from its own record's block at its own offset.
        return QByteArrayView(m_text.constData() + a.n, a.bytes) ==
               QByteArrayView(other.m_text.constData() + b.n, b.bytes);
    }
    return false;
}

void TRecordValues::resize(int n)
{
    m_slots.resize(n);
}

QVariant TRecordValues::at(int i) const
{
    const Slot &s = m_slots[i];
    switch (s.kind) {
    case Null:
    case Unread:
        return QVariant();
    case Double:
        return s.d;
    case Int:
        return int(s.n);
    case Date:
        return QDate::fromJulianDay(s.n);
    case Text:
        return QString::fromUtf8(m_text.constData() + s.n, s.bytes);
    }
    return QVariant();
}

void TRecordValues::set(int i, const QVariant &v)
{
    // Only set grows the record; the typed setters expect i < size().
    if (i >= size())
        resize(i + 1);
    if (!v.isValid() || v.isNull()) {
        setNull(i);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        setDouble(i, v.toDouble());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        setInt(i, v.toLongLong());
        return;
    case QMetaType::QDate:
        setDate(i, v.toDate());
        return;
    // Anything else, a bool or a QString among them, is stored as the UTF-8 of its toString().
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        setText(i, utf8.constData(), int(utf8.size()));
        return;
    }
    }
}

void TRecordValues::setDouble(int i, double v)
{
    m_slots[i].kind = Double;
    m_slots[i].d = v;
}

void TRecordValues::setInt(int i, qint64 v)
{
    m_slots[i].kind = Int;
    m_slots[i].n = v;
}

void TRecordValues::setDate(int i, const QDate &d)
{
    // An invalid date is stored as null, so at never hands out an invalid QDate.
    if (!d.isValid()) {
        setNull(i);
        return;
    }
    m_slots[i].kind = Date;
    m_slots[i].n = d.toJulianDay();
}

void TRecordValues::setText(int i, const char *utf8, int bytes)
{
    m_slots[i].kind = Text;
    // The text goes at the end of the block: writing a slot again appends the new bytes and leaves
    // the old ones where they were.
    m_slots[i].n = m_text.size();
    m_slots[i].bytes = bytes;
    m_text.append(utf8, bytes);
}
