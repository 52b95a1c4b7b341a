/*
 * Holds the record grid's settings and its column list, turns them into pixel geometry, and reacts
 * to the data link. rebuildColumns makes one Column for each visible field of an active dataset,
 * or a single Column with no field, so m_columns is never empty. updateMetrics turns the font and
 * viewport height into a row height and a row count, and that count becomes the link's buffer
 * count. The link's notifications rebuild or refresh through the same helpers. The pixel-to-cell
 * mappings share m_hOffset, m_rowOffset and m_fixedCols. guard and viewGuard catch errors raised
 * by actions and by view updates.
 */
#include "TwwCustomDBGrid.h"

#include "EDatabaseError.h"
#include "MessageDlg.h"
#include "TDataSet.h"
#include "TDataSource.h"
#include "TField.h"
#include "TwwDBGridAccessible.h"
#include "TwwGridDataLink.h"
#include "TwwInplaceEdit.h"

#include <QScrollBar>

#include <algorithm>

// The record grid's settings, its columns and metrics, and its reactions to
// the data link. The rest of the class lives beside this file, one concern
// a file: TwwCustomDBGridPaint.cpp (drawing), TwwCustomDBGridScrolling.cpp
// (scroll bars and rows moving with the data), TwwCustomDBGridKeys.cpp
// (keys and the moves they make), TwwCustomDBGridMouse.cpp (clicks, drags,
// wheel) and TwwCustomDBGridEditing.cpp (the cell editor and the focus).

TwwCustomDBGrid::TwwCustomDBGrid(QWidget *parent)
    : QAbstractScrollArea(parent), m_dataLink(std::make_unique<TwwGridDataLink>(this))
{
    TwwDBGridAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    // With input methods off, typing reaches the grid as key presses.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setMouseTracking(true);
    // Every pixel is painted, which also lets scrolling move drawn rows.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_titleFont = font();
    m_color = palette().color(QPalette::Base);
    m_titleColor = palette().color(QPalette::Button);
    m_columns.append(Column());

    m_editor = new TwwInplaceEdit(this);
    m_editor->hide();
    // textEdited fires only for the user's typing, not for text that code sets.
    connect(m_editor, &QLineEdit::textEdited, this, [this] { editorTextEdited(); });

    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QScrollBar *vb = verticalScrollBar();
    // Without tracking, dragging the thumb does not change the value until release; sliderReleased
    // passes the drop to thumbDropped.
    vb->setTracking(false);
    connect(vb, &QAbstractSlider::actionTriggered, this, [this](int action) { verticalAction(action); });
    connect(vb, &QAbstractSlider::sliderReleased, this, [this] { thumbDropped(); });
    updateMetrics();
}

TwwCustomDBGrid::~TwwCustomDBGrid()
{
    // Letting go of the data source rebuilds the columns: the window that
    // listens is being destroyed too.
    OnColumnsResized = {};
    m_dataLink->setDataSource(nullptr);
}

// ---- settings -------------------------------------------------------------

TDataSource *TwwCustomDBGrid::DataSource() const
{
    return m_dataLink->DataSource();
}

void TwwCustomDBGrid::setDataSource(TDataSource *source)
{
    m_dataLink->setDataSource(source);
    // An inactive link leaves only the empty column, and it is rebuilt here so the old source's
    // columns do not remain.
    if (!m_dataLink->Active()) {
        rebuildColumns();
        viewport()->update();
    }
}

TDataSet *TwwCustomDBGrid::DataSet() const
{
    return m_dataLink->DataSet();
}

void TwwCustomDBGrid::setSelected(const QStringList &lines)
{
    m_selected = lines;
    // The lines are kept while the link is inactive, and linkActive applies them at each
    // activation.
    if (m_dataLink->Active()) {
        applySelected();
        rebuildColumns();
    }
}

void TwwCustomDBGrid::setOptions(TwwDBGridOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    // Row selection, or no editing, rules out editing in place, so an open editor is closed.
    if (m_options.testFlag(dgRowSelect) || !m_options.testFlag(dgEditing))
        hideEditor();
    rebuildColumns();
    updateMetrics();
}

void TwwCustomDBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void TwwCustomDBGrid::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    rebuildColumns();
    updateMetrics();
}

void TwwCustomDBGrid::setColor(const QColor &color)
{
    m_color = color;
    viewport()->update();
}

void TwwCustomDBGrid::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    viewport()->update();
}

void TwwCustomDBGrid::setTitleAlignment(Qt::Alignment alignment)
{
    m_titleAlignment = alignment & Qt::AlignHorizontal_Mask;
    viewport()->update();
}

void TwwCustomDBGrid::setTitleLines(int lines)
{
    m_titleLines = std::max(1, lines);
    updateMetrics();
}

void TwwCustomDBGrid::setFixedCols(int cols)
{
    m_fixedCols = std::max(0, cols);
    viewport()->update();
}

void TwwCustomDBGrid::setShowHorzScrollBar(bool show)
{
    m_showHorzScrollBar = show;
    setHorizontalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TwwCustomDBGrid::setShowVertScrollBar(bool show)
{
    m_showVertScrollBar = show;
    setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TwwCustomDBGrid::setRowHeightPercent(int percent)
{
    m_rowHeightPercent = std::max(1, percent);
    updateMetrics();
}

// ---- state ----------------------------------------------------------------

TField *TwwCustomDBGrid::ColumnField(int col) const
{
    // A dataset destroyed without closing leaves the link without a dataset:
    // its fields are gone with it.
    if (!DataSet() || col < 0 || col >= m_columns.size())
        return nullptr;
    // Null for the placeholder column.
    return m_columns.at(col).field;
}

QString TwwCustomDBGrid::ColumnTitle(int col) const
{
    const TField *f = ColumnField(col);
    return f ? f->DisplayLabel() : QString();
}

int TwwCustomDBGrid::ColumnWidth(int col) const
{
    // 0 for a column out of range, which includes the -1 and -2 that columnAt returns.
    return col >= 0 && col < m_columns.size() ? m_columns.at(col).width : 0;
}

void TwwCustomDBGrid::setSelectedIndex(int col)
{
    // Errors raised by the move go through guard.
    guard([&] { moveColumn(col); });
}

int TwwCustomDBGrid::RecordRowCount() const
{
    return m_dataLink->RecordCount();
}

int TwwCustomDBGrid::CurrentRow() const
{
    return m_dataLink->Active() ? m_dataLink->ActiveRecord() : 0;
}

QString TwwCustomDBGrid::CellText(int row, int col) const
{
    const TField *f = ColumnField(col);
    // Placeholder columns and rows outside the link's records give empty text.
    if (!f || row < 0 || row >= RecordRowCount())
        return QString();
    m_dataLink->setActiveRecord(row);
    const QString text = fieldText(f);
    m_dataLink->setActiveRecord(m_dataLink->ActiveRecord());
    return text;
}

int TwwCustomDBGrid::TitleHeight() const
{
    if (!m_options.testFlag(dgTitles))
        return 0;
    // Example: a 15 px title font and 2 lines give 34 px; without dgTitles the titles take no
    // room.
    return QFontMetrics(m_titleFont).height() * m_titleLines + 4;
}

QRect TwwCustomDBGrid::CellRect(int row, int col) const
{
    return QRect(columnX(col), rowTop(row), ColumnWidth(col), m_rowHeight);
}

QRect TwwCustomDBGrid::TitleRect(int col) const
{
    return QRect(columnX(col), 0, ColumnWidth(col), TitleHeight());
}

// ---- layout ---------------------------------------------------------------

int TwwCustomDBGrid::zeroWidth() const
{
    // Field display widths are counted in widths of "0", with a minimum of 1 px.
    return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
}

bool TwwCustomDBGrid::lineReadOnly(const TField *field) const
{
    for (const QString &line : m_selected) {
        // Each line holds a tab-separated name, width, title and read-only flag, so
        // "Amount\t10\tTotal\tT" marks Amount read-only. The first line whose name matches,
        // ignoring case, decides; a line with no fourth part gives false.
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.value(0).compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return parts.value(3) == QLatin1String("T");
    }
    return false;
}

// The column list overrides, on every activation, which fields show, in
// which order, under which titles and how wide. Line k puts its field at
// position k, so a line naming a missing field still takes up its place.
void TwwCustomDBGrid::applySelected()
{
    TDataSet *ds = DataSet();
    if (m_selected.isEmpty() || !ds)
        return;
    const QList<TField *> fields = ds->Fields();
    // A single calculated field skips the whole list and leaves the fields as they are.
    for (const TField *f : fields)
        if (f->Calculated())
            return;
    // No return lies between DisableControls and EnableControls, so each call is matched by the
    // other.
    ds->DisableControls();
    // Fields that the list does not name stay hidden.
    for (TField *f : fields)
        f->setVisible(false);
    for (int k = 0; k < m_selected.size(); ++k) {
        const QStringList parts = m_selected.at(k).split(QLatin1Char('\t'));
        TField *f = ds->FindField(parts.value(0));
        if (!f)
            continue;
        // A width that is not a number gives 0.
        f->setDisplayWidth(parts.value(1).trimmed().toInt());
        f->setDisplayLabel(parts.value(2));
        f->setIndex(k);
        f->setVisible(true);
    }
    ds->EnableControls();
}

void TwwCustomDBGrid::rebuildColumns()
{
    m_columns.clear();
    QList<TField *> shown;
    // Only visible fields are taken, in the dataset's order, and only while the link is active.
    if (m_dataLink->Active())
        for (TField *f : DataSet()->Fields())
            if (f->Visible())
                shown.append(f);
    const QFontMetrics titleMetrics(m_titleFont);
    const int zero = zeroWidth();
    for (TField *f : std::as_const(shown)) {
        Column c;
        c.field = f;
        // Example: DisplayWidth 10 and a 7 px zero give 74 px; a title 90 px wide raises the width
        // to 94.
        c.width = f->DisplayWidth() * zero + 4;
        if (m_options.testFlag(dgTitles))
            c.width = std::max(c.width, titleMetrics.horizontalAdvance(f->DisplayLabel()) + 4);
        c.readOnlyFlag = lineReadOnly(f);
        // A column is a tab stop only if its field is writable, is not flagged read-only in the
        // list and is not calculated.
        c.tabStop = !f->ReadOnly() && !c.readOnlyFlag && !f->Calculated();
        m_columns.append(c);
    }
    if (m_columns.isEmpty())
        m_columns.append(Column());
    m_dataLink->setFields(shown);
    // Keeps the current column in range after the list shrinks; the placeholder column keeps the
    // upper bound at 0 or more.
    m_col = std::clamp(m_col, 0, int(m_columns.size()) - 1);
    TwwDBGridAccessible::layoutChanged(this);
    updateScrollBars();
    updateEditorGeometry();
    viewport()->update();
}

void TwwCustomDBGrid::updateMetrics()
{
    const QFontMetrics fm(font());
    // Example: font height 13 at 100 percent gives 16 px; at 150 percent it gives 24 px.
    m_rowHeight = std::max(1, (fm.height() + 3) * m_rowHeightPercent / 100);
    const int h = viewport()->height() - TitleHeight();
    // Rounds up so that a partly shown last row counts: 100 px over 16 px rows gives 7. A viewport
    // shorter than the titles still gives 1.
    m_visibleRows = std::max(1, (h + m_rowHeight - 1) / m_rowHeight);
    updateBufferCount();
}

// The dataset is asked for exactly the rows that fit.
void TwwCustomDBGrid::updateBufferCount()
{
    if (m_dataLink->BufferCount() != m_visibleRows)
        m_dataLink->setBufferCount(m_visibleRows);
    m_markRow = CurrentRow();
    updateRowOffset();
    fitFigures();
    updateScrollBars();
    updateEditorGeometry();
    viewport()->update();
}

int TwwCustomDBGrid::dataLeft() const
{
    return m_options.testFlag(dgIndicator) ? IndicatorWidth : 0;
}

int TwwCustomDBGrid::columnX(int col) const
{
    int x = dataLeft();
    for (int i = 0; i < col && i < m_columns.size(); ++i)
        x += m_columns.at(i).width;
    // Fixed columns do not scroll. Example with the indicator off, widths 50, 60 and 70, one fixed
    // column and m_hOffset 20: column 0 starts at 0 and column 2 at 110 − 20 = 90.
    if (col >= m_fixedCols)
        x -= m_hOffset;
    return x;
}

int TwwCustomDBGrid::columnAt(int x) const
{
    // -2 means the indicator and -1 means no column.
    if (m_options.testFlag(dgIndicator) && x < IndicatorWidth)
        return -2;
    // Right edge of the fixed columns before scrolling. columnX subtracted m_hOffset for the first
    // scrolled column, so it is added back: with widths 50 and 60, one fixed column and offset 20,
    // this gives 30 + 20 = 50.
    const int fixedRight = columnX(std::min(m_fixedCols, int(m_columns.size()))) + (m_fixedCols < m_columns.size() ? m_hOffset : 0);
    for (int i = 0; i < m_columns.size(); ++i) {
        const int left = columnX(i);
        // A scrolled column that slides under the fixed ones is not hit there.
        if (i >= m_fixedCols && x < fixedRight)
            continue;
        if (x >= left && x < left + m_columns.at(i).width)
            return i;
    }
    return -1;
}

int TwwCustomDBGrid::rowAt(int y) const
{
    const int top = TitleHeight();
    if (y < top)
        return -1;
    // Example: 20 px titles, 16 px rows, no offset and y = 50 give row 1. The titles give -1, and
    // anything past the buffered rows gives -2.
    const int row = (y - top + m_rowOffset) / m_rowHeight;
    return row < m_visibleRows ? row : -2;
}

int TwwCustomDBGrid::rowTop(int row) const
{
    return TitleHeight() + row * m_rowHeight - m_rowOffset;
}

int TwwCustomDBGrid::resizeBoundaryAt(int x) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        const int right = columnX(i) + m_columns.at(i).width;
        // Counts within 2 px of a right edge, and the first match wins; the placeholder column
        // cannot be resized.
        if (std::abs(x - right) <= 2 && m_columns.at(i).field)
            return i;
    }
    return -1;
}

// ---- link notifications ---------------------------------------------------

void TwwCustomDBGrid::linkActive()
{
    if (m_dataLink->Active()) {
        applySelected();
    } else {
        // On deactivation the editor closes and the horizontal scroll goes back to the left.
        hideEditor();
        m_hOffset = 0;
    }
    rebuildColumns();
    m_markRow = CurrentRow();
    updateRowOffset();
    fitFigures();
    updateScrollBars();
    viewport()->update();
}

void TwwCustomDBGrid::linkDataSetChanged()
{
    // While m_selfChange is set, the editor stays open.
    if (!m_selfChange)
        hideEditor();
    m_markRow = CurrentRow();
    updateRowOffset();
    fitFigures();
    updateScrollBars();
    updateEditorGeometry();
    viewport()->update();
    TwwDBGridAccessible::dataChanged(this);
}

void TwwCustomDBGrid::setWidensToFigures(bool widens)
{
    m_widensToFigures = widens;
    rebuildColumns();
    fitFigures();
}

// A number column is as wide as the widest figure among the rows shown, with
// the room a cell leaves around its text; it grows with the figures it meets
// and goes back to its own width when the columns are built again (the
// dataset reopened, as a Summary refresh reopens its lists).
int TwwCustomDBGrid::ColumnsWidth() const
{
    int w = dataLeft();
    for (const Column &c : m_columns)
        w += c.width;
    return w;
}

void TwwCustomDBGrid::fitFigures()
{
    if (!m_widensToFigures)
        return;
    widenToFigures();
    // Reports only when the total width differs from the width last reported.
    if (ColumnsWidth() != m_reportedColumnsWidth) {
        m_reportedColumnsWidth = ColumnsWidth();
        if (OnColumnsResized)
            OnColumnsResized(this);
    }
}

void TwwCustomDBGrid::widenToFigures()
{
    if (!m_dataLink->Active())
        return;
    const QFontMetrics fm(font());
    // Cell margin: 4 px, or 5 px with column lines.
    const int around = 2 + (m_options.testFlag(dgColLines) ? 3 : 2);
    bool widened = false;
    for (int col = 0; col < m_columns.size(); ++col) {
        const TField *f = m_columns.at(col).field;
        if (!f || f->DataType() != TFieldType::Float)
            continue;
        int widest = 0;
        // Each buffered row is read through CellText.
        for (int row = 0; row < RecordRowCount(); ++row)
            widest = std::max(widest, fm.horizontalAdvance(CellText(row, col)));
        // Widths only grow here; rebuildColumns brings them back to their own size.
        if (widest + around > m_columns.at(col).width) {
            m_columns[col].width = widest + around;
            widened = true;
        }
    }
    if (widened) {
        TwwDBGridAccessible::layoutChanged(this);
        updateScrollBars();
        updateEditorGeometry();
        viewport()->update();
    }
}

void TwwCustomDBGrid::linkRecordChanged(TField *field)
{
    // The current row is repainted for any change.
    invalidateRow(CurrentRow());
    if (m_selfChange || !m_editor->isVisible())
        return;
    // A null field means the whole record changed; the editor is restored in that case or when its
    // own field changed.
    if (!field || field == SelectedField())
        restoreEditor();
}

void TwwCustomDBGrid::linkEditingChanged()
{
    invalidateIndicator();
}

void TwwCustomDBGrid::linkLayoutChanged()
{
    rebuildColumns();
    // The refresh also closes the editor unless the change came from the grid itself.
    linkDataSetChanged();
}

void TwwCustomDBGrid::linkUpdateData()
{
    // The link's update request is answered by committing the editor's pending text.
    commitEdit();
}

// ---- size and font --------------------------------------------------------

void TwwCustomDBGrid::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Database errors raised while updating metrics go to TDataSet::reportViewError instead of
    // leaving the event handler.
    viewGuard([this] { updateMetrics(); });
}

void TwwCustomDBGrid::changeEvent(QEvent *e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // A new font changes zeroWidth and the row height, so the columns are rebuilt first.
        rebuildColumns();
        viewGuard([this] { updateMetrics(); });
    }
}

// ---- shared by the keys, the mouse and the editor --------------------------

bool TwwCustomDBGrid::guard(const std::function<void()> &action)
{
    return MessageDlg::Guard(this, action);
}

void TwwCustomDBGrid::viewGuard(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EDatabaseError &e) {
        TDataSet::reportViewError(e.message());
    }
}

bool TwwCustomDBGrid::editsInPlace() const
{
    return m_options.testFlag(dgEditing) && !m_options.testFlag(dgRowSelect);
}

bool TwwCustomDBGrid::unchangedNewRecord() const
{
    const TDataSet *ds = DataSet();
    // True for a record in insert state that neither the dataset nor the link has marked as
    // modified.
    return ds && ds->State() == TDataSetState::dsInsert && !ds->Modified() && !m_dataLink->Modified();
}
