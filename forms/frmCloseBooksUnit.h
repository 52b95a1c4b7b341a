#pragma once

#include <QDate>
#include <QDialog>

namespace Ui {
class TfrmCloseBooks;
}

// Chooses the closing date: the day up to which the journals are closed,
// or none (the books open again). It shows the date in force and proposes
// it, or the end of last year for books still open. It writes nothing: the
// caller stores the choice.
class TfrmCloseBooks : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TfrmCloseBooks)

public:
    // `closedTo` is the closing date in force (invalid while open); `today`
    // the day the proposal counts from.
    TfrmCloseBooks(QWidget *parent, const QDate &closedTo, const QDate &today);
    ~TfrmCloseBooks() override;

    // After Close Books: the day chosen; after Open Again: an invalid date.
    QDate chosen() const { return m_chosen; }

private:
    Ui::TfrmCloseBooks *ui;
    QDate m_chosen;
};
