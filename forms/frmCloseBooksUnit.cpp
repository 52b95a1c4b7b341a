/*
 * Builds the closing-date dialog. The constructor fills the state label and the date editor from
 * the closing date in force, or from `today` while the books are open. Close Books stores the
 * editor's date, Open Again stores an invalid date, and both accept the dialog; Cancel rejects it
 * and stores nothing.
 */
#include "frmCloseBooksUnit.h"

#include "ui_frmCloseBooksUnit.h"

#include "FieldText.h"
#include "FormatSettings.h"

TfrmCloseBooks::TfrmCloseBooks(QWidget *parent, const QDate &closedTo, const QDate &today)
    : QDialog(parent), ui(new Ui::TfrmCloseBooks)
{
    ui->setupUi(this);
    // The year first and in full: a closing date is not a day to guess.
    ui->dtpClosedTo->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    if (closedTo.isValid()) {
        ui->lblState->setText(QStringLiteral("The books are closed up to %1.")
                                  .arg(FieldText::formatDate(closedTo, FormatSettings())));
        ui->dtpClosedTo->setDate(closedTo);
    } else {
        ui->lblState->setText(QStringLiteral("The books are open: every record can be changed."));
        // Open books propose the last day of the year before `today`: for 2026-03-13 that is
        // 2025-12-31.
        ui->dtpClosedTo->setDate(QDate(today.year() - 1, 12, 31));
    }
    // Open Again has something to undo only while a closing date is in force.
    ui->btnOpen->setEnabled(closedTo.isValid());
    connect(ui->btnClose, &QPushButton::clicked, this, [this] {
        m_chosen = ui->dtpClosedTo->date();
        accept();
    });
    connect(ui->btnOpen, &QPushButton::clicked, this, [this] {
        m_chosen = QDate();
        accept();
    });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->dtpClosedTo->setFocus(Qt::OtherFocusReason);
}

TfrmCloseBooks::~TfrmCloseBooks()
{
    delete ui;
}
