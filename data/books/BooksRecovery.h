#pragma once

#include "BooksCheck.h"

#include <QList>
#include <QString>

// What can be read of damaged SQLite books, read page by page from the file
// as SQLite lays it out (its documented file format), where SQLite itself
// stops at the first page it cannot read. Debian's SQLite is built without
// the page reader (sqlite_dbpage) that SQLite's own recovery needs, so the
// engine reads the pages itself.
//
// Each table of the books is walked from its first page, as the schema on
// the file's first page names it: the records on every page that reads are
// kept, a page that does not read is passed over with the records below it.
// The records go, with their identities, into new books made with the
// program's own tables and indexes; the highest identity each table has
// given is kept, so that none is given twice. Nothing is written to the
// damaged file.
namespace BooksRecovery {

struct TRecovery
{
    QList<BooksCheck::TTableCount> counts;  // records recovered, in catalog order
    int unreadPages = 0;      // pages of the tables' trees that did not read
    int unplacedPages = 0;    // pages of records that no table's tree reaches
};

// Reads what it can of the books `damaged` into `into`, an empty file. Throws
// EDatabaseError when the file's first page (the schema) does not read, or
// when `into` cannot be written.
TRecovery recover(const QString &damaged, const QString &into);

} // namespace BooksRecovery
