#pragma once

#include <QStringList>

// Every file an installation puts under its prefix, sorted: what
// `cmake --install` and the Debian package both hold.
inline QStringList installedFiles()
{
    QStringList files = {QStringLiteral("bin/ardentry"),
                         QStringLiteral("bin/ardentry-db"),
                         QStringLiteral("share/applications/example.ardentry.Ardentry.desktop"),
                         QStringLiteral("share/metainfo/example.ardentry.Ardentry.metainfo.xml"),
                         QStringLiteral("share/icons/hicolor/scalable/apps/ardentry.svg"),
                         QStringLiteral("share/man/man1/ardentry.1.gz"),
                         QStringLiteral("share/man/man1/ardentry-db.1.gz"),
                         QStringLiteral("share/doc/ardentry/manual.md")};
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/ardentry.png").arg(size);
    files.sort();
    return files;
}
