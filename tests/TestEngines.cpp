/*
 * Supplies the engine data rows that suites run under and reads back the engine of the current
 * row. addRows sets a process-wide flag, and current() reads that flag to decide whether a global
 * "engine" column exists at all.
 */
#include "TestEngines.h"

namespace {

bool rowsAdded = false;

} // namespace

namespace TestEngines {

void addRows()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("sqlite") << int(TEngineKind::SQLite);
    QTest::newRow("postgresql") << int(TEngineKind::PostgreSQL);
    rowsAdded = true;
}

void addEngineRows()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("sqlite") << int(TEngineKind::SQLite);
    QTest::newRow("postgresql") << int(TEngineKind::PostgreSQL);
}

TEngineKind rowKind()
{
    return TEngineKind(*static_cast<int *>(QTest::qData("engine", QMetaType::Int)));
}

TEngineKind current()
{
    // A suite that never called addRows has no global "engine" column to read, so it runs on
    // SQLite.
    if (!rowsAdded)
        return TEngineKind::SQLite;
    const char *function = QTest::currentTestFunction();
    if (!function || qstrcmp(function, "initTestCase") == 0 || qstrcmp(function, "cleanupTestCase") == 0)
        qFatal("TestEngines: no engine row is current outside a test function; make the alias in the test or its init()");
    return TEngineKind(*static_cast<int *>(QTest::qGlobalData("engine", QMetaType::Int)));
}

QString serverAddress()
{
    return qEnvironmentVariable(ServerEnvVar);
}

} // namespace TestEngines
