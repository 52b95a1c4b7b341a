/*
 * Tests the rewriting of a libpq password file in two ways. withPassword is a pure function from
 * the old file bytes to the new ones, so its rows each pair an input with the exact expected
 * output. store works on the file that PGPASSFILE names, so its test points that variable at a
 * temporary file and then checks what is on disk and the file's permission bits. Host db.local,
 * port 5432 and user shop are fixed in withPassword, so in these rows only the database field
 * tells one login from another.
 */
#include "PgPassFile.h"

#include <QtTest>

// The password file as libpq reads it: the line of a login is replaced in
// its place, other lines and comments stay, and ":" and "\" inside a field
// are escaped.
class tst_PgPassFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withPassword_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("after");
        // An empty input yields exactly one line, and that line ends in a newline.
        QTest::newRow("no file yet") << QByteArray() << "books" << "secret"
                                     << QByteArray("db.local:5432:books:shop:secret\n");
        QTest::newRow("other logins and comments stay")
            << QByteArray("# desks\nother:5432:*:me:pw\n") << "books" << "secret"
            << QByteArray("# desks\nother:5432:*:me:pw\ndb.local:5432:books:shop:secret\n");
        // The input's last line has no trailing newline. Both matching lines go, the new one takes
        // the place of the first, and the output still ends with a newline.
        QTest::newRow("the login's line is replaced in its place, copies dropped")
            << QByteArray("db.local:5432:books:shop:old\nother:5432:*:me:pw\ndb.local:5432:books:shop:older")
            << "books" << "new" << QByteArray("db.local:5432:books:shop:new\nother:5432:*:me:pw\n");
        QTest::newRow("another database of the same server is another login")
            << QByteArray("db.local:5432:stock:shop:pw\n") << "books" << "secret"
            << QByteArray("db.local:5432:stock:shop:pw\ndb.local:5432:books:shop:secret\n");
        // The stored database "a\:b" unescapes to "a:b" and so matches the login being set. The
        // password p:w\x is written as p\:w\\x.
        QTest::newRow("colons and backslashes escaped")
            << QByteArray("db.local:5432:a\\:b:shop:old\n") << "a:b" << "p:w\\x"
            << QByteArray("db.local:5432:a\\:b:shop:p\\:w\\\\x\n");
    }
    void withPassword()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(QByteArray, after);
        QCOMPARE(PgPassFile::withPassword(before, QStringLiteral("db.local"), 5432, database, QStringLiteral("shop"),
                                          password),
                 after);
    }

    // The file is readable by its owner only, or libpq ignores it; the
    // variable PGPASSFILE names it as libpq's does.
    void storeKeepsTheFileToItsOwner()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pgpass"));
        // Saved here and put back before the file is read, so the variable does not keep the
        // temporary path.
        const QByteArray saved = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", file.toLocal8Bit());
        QCOMPARE(PgPassFile::path(), file);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("other:5432:*:me:pw\n");
            // Group and other bits are set beforehand so that the check below shows store clearing
            // them, not merely keeping an existing mode.
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        }
        // Port 5433 differs from the existing line's server, so the new line is appended after it.
        PgPassFile::store(QStringLiteral("db.local"), 5433, QStringLiteral("books"), QStringLiteral("shop"),
                          QStringLiteral("secret"));
        qputenv("PGPASSFILE", saved);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("other:5432:*:me:pw\ndb.local:5433:books:shop:secret\n"));
        // Only group and other bits are checked; the owner's own bits are not constrained.
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }
};

QTEST_MAIN(tst_PgPassFile)
#include "tst_pgpassfile.moc"
