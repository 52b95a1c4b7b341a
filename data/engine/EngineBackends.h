#pragma once

#include "EngineBackend.h"

#include <QString>
#include <memory>

// The one place that knows every backend: which one a place names (a
// server address is PostgreSQL's, anything else a SQLite folder or file),
// as Qt's SQL module finds the driver for a name. Everything else of the
// engine talks to TEngineBackend.
namespace EngineBackends {

// The books an alias names: the backend connected to them. Throws
// EDatabaseError naming what is missing or what refused.
std::unique_ptr<TEngineBackend> openAlias(const QString &alias, const QString &folder, const QString &connection);
// A database file of its own, outside any alias (TEngineDatabase::openFile).
std::unique_ptr<TEngineBackend> openFile(const QString &file, bool readOnly);
// Books named by where they are, outside any alias: a folder of SQLite
// books, a SQLite file, or a server address (TEngineDatabase::openPlace).
std::unique_ptr<TEngineBackend> openPlace(const QString &place, bool readOnly);
// Creates empty books at a place (TEngineDatabase::createBooks).
void createBooks(const QString &place);

} // namespace EngineBackends
