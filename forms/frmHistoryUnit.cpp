#include "frmHistoryUnit.h"
#include "ui_frmHistoryUnit.h"

#include "Clock.h"
#include "CsvText.h"
#include "DMUnit.h"
#include "EngineDatabase.h"
#include "FormSupport.h"
#include "MessageDlg.h"
#include "THistoryDelegate.h"
#include "THistoryModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>

namespace {

// The kinds of record the filter offers, in the order of the main window's
// tabs and lists, by the catalog's names of their tables.
const char *const FilterTables[] = {"Sales", "Purchases", "Expenses", "AccTrans", "Accounts", "ExpTypes", "ard_closing"};

// Entries read at a time for an export: a page of the list is tuned for a
// screen, this for a file.
constexpr int ExportPage = 1000;
// An export of more entries than this shows its progress, with Cancel.
constexpr qint64 ExportProgressAfter = 4096;

// The folder of the last export from this window, for the next one in the
// same run (the program keeps no settings).
QString &lastFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

bool sameFilter(const THistoryFilter &a, const THistoryFilter &b)
{
    return a.from == b.from && a.to == b.to && a.table == b.table && a.key == b.key;
}

[[noreturn]] void fileError(const QSaveFile &file, const QString &fileName)
{
    throw EDatabaseError(QStringLiteral("Cannot write the file %1: %2")
                             .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

// The moment an entry was made, on this machine's clock, as ISO text: like
// every date of an export, it reads back the same whatever the regional
// settings of the machine that opens the file.
QString exportedWhen(const THistoryEntry &e)
{
    return e.made.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

TfrmHistory::TfrmHistory(QWidget *parent, const THistoryFilter &initial)
    : QDialog(parent), ui(nullptr), m_db(TEngineDatabase::forAlias(QString::fromLatin1(TDM::DatabaseAlias))),
      m_model(new THistoryModel(m_db, this)),
      m_recordAction(new QAction(QStringLiteral("History of This Record"), this)),
      m_allAction(new QAction(QStringLiteral("All Records"), this)), m_menu(new QMenu(this))
{
    ui = new Ui::TfrmHistory;
    ui->setupUi(this);
    // An ordinary resizable window: system menu, close, minimise and
    // maximise boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(FormSupport::font(FormSupport::Verdana, 11));

    ui->cboRecords->addItem(QStringLiteral("All records"), QString());
    for (const char *t : FilterTables) {
        const QString table = QString::fromLatin1(t);
        ui->cboRecords->addItem(TBooksHistory::kindOfRecord(table), table);
    }
    // The bounds a user switches on start from this month.
    const QDate today = Clock::today();
    ui->dtpFrom->setDate(QDate(today.year(), today.month(), 1));
    ui->dtpTo->setDate(today);

    QTableView *list = ui->lstHistory;
    list->setModel(m_model);
    list->setItemDelegate(new THistoryDelegate(list));
    list->verticalHeader()->hide();
    // Rows of one height: the list then lays out a million rows without
    // measuring any.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    // One line a row: a long description is cut short with an ellipsis
    // (the whole of it is the cell's tool tip), not laid out for wrapping.
    list->setWordWrap(false);
    QHeaderView *header = list->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(THistoryModel::ColWhat, QHeaderView::Stretch);
    header->resizeSection(THistoryModel::ColWhen,
                          list->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 24);
    header->resizeSection(THistoryModel::ColWho, list->fontMetrics().horizontalAdvance(QLatin1Char('n')) * 24);
    header->resizeSection(THistoryModel::ColUndone,
                          list->fontMetrics().horizontalAdvance(QStringLiteral("Undone")) + 24);

    m_menu->addAction(m_recordAction);
    m_menu->addAction(m_allAction);
    connect(list, &QWidget::customContextMenuRequested, this, &TfrmHistory::showMenu);
    connect(m_recordAction, &QAction::triggered, this, &TfrmHistory::showRecordHistory);
    connect(m_allAction, &QAction::triggered, this, &TfrmHistory::showAllRecords);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmHistory::updateCommands);

    connect(ui->chkFrom, &QCheckBox::toggled, this, [this](bool on) {
        ui->dtpFrom->setEnabled(on);
        filterChanged();
    });
    connect(ui->chkTo, &QCheckBox::toggled, this, [this](bool on) {
        ui->dtpTo->setEnabled(on);
        filterChanged();
    });
    ui->dtpFrom->OnChange = [this](QObject *) { filterChanged(); };
    ui->dtpTo->OnChange = [this](QObject *) { filterChanged(); };
    connect(ui->cboRecords, &QComboBox::currentIndexChanged, this, [this] {
        // Another kind of record: all of them, not the one shown.
        if (!m_settingControls) {
            m_recordKey = 0;
            filterChanged();
        }
    });

    connect(ui->btnUndo, &QPushButton::clicked, this, [this] { btnUndoClick(ui->btnUndo); });
    connect(ui->btnExport, &QPushButton::clicked, this, [this] { btnExportClick(ui->btnExport); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);

    setControls(initial);
    reload();
    list->setFocus();
}

TfrmHistory::~TfrmHistory()
{
    delete ui;
}

bool TfrmHistory::Execute(QWidget *parent, const THistoryFilter &initial)
{
    bool undone = false;
    MessageDlg::Guard(parent, [&] {
        TfrmHistory window(parent, initial);
        window.exec();
        undone = window.anythingUndone();
    });
    return undone;
}

void TfrmHistory::showEvent(QShowEvent *e)
{
    FormSupport::centreOverParent(this);
    QDialog::showEvent(e);
}

THistoryFilter TfrmHistory::filter() const
{
    THistoryFilter f;
    if (ui->chkFrom->isChecked())
        f.from = ui->dtpFrom->date();
    if (ui->chkTo->isChecked())
        f.to = ui->dtpTo->date();
    f.table = ui->cboRecords->currentData().toString();
    f.key = f.table.isEmpty() ? 0 : m_recordKey;
    return f;
}

void TfrmHistory::setControls(const THistoryFilter &f)
{
    m_settingControls = true;
    if (f.from.isValid())
        ui->dtpFrom->setDate(f.from);
    if (f.to.isValid())
        ui->dtpTo->setDate(f.to);
    ui->chkFrom->setChecked(f.from.isValid());
    ui->chkTo->setChecked(f.to.isValid());
    // A table the filter does not offer shows every record's.
    const int at = ui->cboRecords->findData(f.table);
    ui->cboRecords->setCurrentIndex(at < 0 ? 0 : at);
    m_recordKey = at > 0 ? f.key : 0;
    m_settingControls = false;
}

// A date changed while its bound is off filters nothing: the list stays.
void TfrmHistory::filterChanged()
{
    if (m_settingControls || sameFilter(filter(), m_model->filter()))
        return;
    reload();
}

void TfrmHistory::reload()
{
    const THistoryFilter f = filter();
    const bool read = MessageDlg::Guard(this, [&] { m_model->setFilter(f); });
    ui->lblNoHistory->setVisible(read && !m_model->inForce());
    ui->lblRecord->setVisible(f.key > 0);
    if (f.key > 0)
        ui->lblRecord->setText(QStringLiteral("Only the history of one record of %1. All Records in the list's menu"
                                              " shows every record's again.")
                                   .arg(ui->cboRecords->currentText()));
    if (m_model->rowCount() > 0)
        ui->lstHistory->setCurrentIndex(m_model->index(0, 0));
    updateCommands();
}

int TfrmHistory::selectedRow() const
{
    const QModelIndexList rows = ui->lstHistory->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void TfrmHistory::updateCommands()
{
    const int row = selectedRow();
    ui->btnUndo->setEnabled(row >= 0 && !m_model->isUndone(row));
    ui->btnExport->setEnabled(m_model->inForce());
    bool oneRecord = false;
    if (row >= 0 && !m_model->entry(row).changes.isEmpty()) {
        const THistoryChange &c = m_model->entry(row).changes.constFirst();
        oneRecord = c.key > 0 && ui->cboRecords->findData(c.table) > 0;
    }
    m_recordAction->setEnabled(oneRecord);
    m_allAction->setEnabled(m_model->filter().key > 0);
}

// The commands act on the selected row: a right click selects its row as it
// presses, and the menu key leaves the selection as it is. A scroll area
// reports a click's position in its viewport's coordinates.
void TfrmHistory::showMenu(const QPoint &pos)
{
    updateCommands();
    m_menu->popup(ui->lstHistory->viewport()->mapToGlobal(pos));
}

void TfrmHistory::showRecordHistory()
{
    const int row = selectedRow();
    if (row < 0 || m_model->entry(row).changes.isEmpty())
        return;
    const THistoryChange c = m_model->entry(row).changes.constFirst();
    const int at = ui->cboRecords->findData(c.table);
    if (c.key <= 0 || at <= 0)
        return;
    m_settingControls = true;
    ui->cboRecords->setCurrentIndex(at);
    m_recordKey = c.key;
    m_settingControls = false;
    reload();
}

void TfrmHistory::showAllRecords()
{
    m_settingControls = true;
    ui->cboRecords->setCurrentIndex(0);
    m_recordKey = 0;
    m_settingControls = false;
    reload();
}

void TfrmHistory::btnUndoClick(QObject *)
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const qint64 id = m_model->entry(row).id;
    const bool undone = MessageDlg::Guard(this, [&] {
        TBooksHistory history(m_db);
        history.undo(id);
    });
    if (!undone)
        return;
    m_anythingUndone = true;
    reload();
    ui->lstHistory->setFocus();
}

void TfrmHistory::btnExportClick(QObject *)
{
    QFileDialog dialog(this, QStringLiteral("Export to CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setDirectory(lastFolder());
    dialog.selectFile(QStringLiteral("History.csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().constFirst();
    lastFolder() = QFileInfo(fileName).absolutePath();
    exportTo(fileName);
}

// The file is written through a temporary one that takes its name only
// once the last entry is in: a cancel or an error leaves no partial file,
// and a file already there as it was.
bool TfrmHistory::exportTo(const QString &fileName)
{
    bool written = false;
    MessageDlg::Guard(this, [&] {
        TBooksHistory history(m_db);
        // What the list shows, not what the controls were changed to since.
        const THistoryFilter f = m_model->filter();
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            fileError(file, fileName);
        QByteArray chunk;
        for (const char *title : {"When", "Who", "What", "Undone"}) {
            if (!chunk.isEmpty())
                chunk.append(CsvText::Separator);
            CsvText::appendField(chunk, QByteArrayView(title));
        }
        chunk.append(CsvText::LineEnd);

        std::unique_ptr<QProgressDialog> progress;
        qint64 count = 0;
        qint64 before = 0;
        for (;;) {
            QList<THistoryEntry> page;
            QSet<qint64> undone;
            {
                TEngineDatabase::TConsistentRead moment(m_db);
                page = history.entries(f, before, ExportPage);
                QList<qint64> ids;
                for (const THistoryEntry &e : page)
                    ids << e.id;
                undone = history.undoneAmong(ids);
            }
            for (const THistoryEntry &e : page) {
                // The file is meant for a spreadsheet: no text of it may run
                // as a formula there.
                CsvText::appendField(chunk, CsvText::inertText(exportedWhen(e)));
                chunk.append(CsvText::Separator);
                CsvText::appendField(chunk, CsvText::inertText(TBooksHistory::whoText(e)));
                chunk.append(CsvText::Separator);
                CsvText::appendField(chunk, CsvText::inertText(history.describe(e)));
                chunk.append(CsvText::Separator);
                if (undone.contains(e.id))
                    CsvText::appendField(chunk, QByteArrayView("Yes"));
                chunk.append(CsvText::LineEnd);
            }
            if (file.write(chunk) != chunk.size())
                fileError(file, fileName);
            chunk.clear();
            count += page.size();
            if (page.size() < ExportPage)
                break;
            before = page.constLast().id;
            // How many entries pass the filter is not known before they are
            // read: the bar only shows that the export goes on.
            if (!progress && count > ExportProgressAfter) {
                progress = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0, 0, this);
                progress->setWindowTitle(QStringLiteral("Export to CSV"));
                progress->setWindowModality(Qt::ApplicationModal);
                progress->setMinimumDuration(0);
                progress->setAutoReset(false);
                progress->setAutoClose(false);
                progress->show();
            }
            if (progress) {
                progress->setLabelText(
                    QStringLiteral("Writing %1: %2 changes").arg(QFileInfo(fileName).fileName()).arg(count));
                QCoreApplication::processEvents();
                if (progress->wasCanceled()) {
                    file.cancelWriting();
                    return;
                }
            }
        }
        if (!file.commit())
            fileError(file, fileName);
        written = true;
    });
    return written;
}
