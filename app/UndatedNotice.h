#pragma once

#include <QObject>

class TfrmMain;

// Records whose date names no day (another program wrote "2026-02-30", a
// number, a word) belong to no period, and no total counts them. Once a
// session, after the main window has shown its first Summary, the user is
// told how many records of which table are such, naming the first of each;
// the administration tool's check lists every one. Nothing is said when
// there are none, and the books that cannot be read say so in their own
// error box.
class TUndatedNotice : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TUndatedNotice)

public:
    explicit TUndatedNotice(TfrmMain *main);

private:
    void tell();

    TfrmMain *m_main;
};
