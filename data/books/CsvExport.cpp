/*
 * Streams a header row and then each record of a TRecordReader into a CSV file through a
 * QSaveFile. Lines are built in one buffer that is written out whenever it reaches ChunkBytes.
 * appendValue turns each cell into text by its field type through CsvText, and write calls the
 * reader's next() until it reports no more records. Every failed write goes through fileError,
 * which throws; only commit gives the file its name, and a cancel calls cancelWriting and returns
 * false.
 */
#include "CsvExport.h"

#include "CsvText.h"
#include "EDatabaseError.h"
#include "RecordReader.h"

#include <QDir>
#include <QSaveFile>

namespace CsvExport {

namespace {

// Lines are gathered and written in chunks of about this many bytes.
constexpr qsizetype ChunkBytes = 256 * 1024;

// Throws with the file's own error text and never returns, so a caller needs no path after it.
[[noreturn]] void fileError(const QSaveFile &file, const QString &fileName)
{
    throw EDatabaseError(QStringLiteral("Cannot write the file %1: %2")
                             .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

void appendValue(QByteArray &line, TFieldType type, const QVariant &v, TTextCells textCells)
{
    // An invalid or null value writes nothing, which leaves an empty field between two separators.
    if (!v.isValid() || v.isNull())
        return;
    // A type not named below leaves the switch without writing anything, which is also an empty
    // field.
    switch (type) {
    case TFieldType::Float:
        line.append(CsvText::number(v.toDouble()));
        return;
    case TFieldType::Integer:
    case TFieldType::AutoInc:
        line.append(CsvText::integer(v.toLongLong()));
        return;
    case TFieldType::Date:
        line.append(CsvText::date(v.toDate()));
        return;
    case TFieldType::String:
        // Only text cells are made inert: a number may begin with "-" and must stay a number.
        CsvText::appendField(line, textCells == TTextCells::Inert ? CsvText::inertText(v.toString()) : v.toString());
        return;
    }
}

} // namespace

bool write(TRecordReader &reader, const QStringList &titles, const QString &fileName, const Progress &progress,
           TTextCells textCells)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fileError(file, fileName);
    auto flush = [&](QByteArray &chunk) {
        if (file.write(chunk) != chunk.size())
            fileError(file, fileName);
        chunk.clear();
    };

    QByteArray chunk;
    // The 4096 bytes past ChunkBytes leave room for the line that takes the chunk over the limit,
    // so that line usually fits without a reallocation.
    chunk.reserve(ChunkBytes + 4096);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (i > 0)
            chunk.append(CsvText::Separator);
        CsvText::appendField(chunk, titles.at(i));
    }
    chunk.append(CsvText::LineEnd);

    const int columns = reader.columnCount();
    qint64 written = 0;
    // An error below leaves `file` uncommitted: its temporary file goes
    // with it, and nothing takes the name.
    while (reader.next()) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                chunk.append(CsvText::Separator);
            appendValue(chunk, reader.columnType(c), reader.value(c), textCells);
        }
        chunk.append(CsvText::LineEnd);
        if (chunk.size() >= ChunkBytes)
            flush(chunk);
        // Progress is reported only every ProgressStep records, for example after record 4096 and
        // after record 8192; a false answer drops the temporary file.
        if (++written % ProgressStep == 0 && progress && !progress(written)) {
            file.cancelWriting();
            return false;
        }
    }
    // The rest of the lines are written out. A last report then gives the final count and still
    // allows a cancel before the file takes its name.
    flush(chunk);
    if (progress && !progress(written)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        fileError(file, fileName);
    return true;
}

} // namespace CsvExport
