#pragma once

#include <QDialog>

namespace Ui {
class TfrmManual;
}

// The user's guide, as Help, Contents (F1) shows it: the guide kept with the
// program's sources (docs/manual.md, built in as a resource, so it needs no
// network and no viewer of its own), with a find box. Enter in the box finds
// the next place the text occurs, Shift+Enter the one before, going round
// at either end; Esc closes the window.
class TfrmManual : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TfrmManual)

public:
    explicit TfrmManual(QWidget *parent = nullptr);
    ~TfrmManual() override;

    Ui::TfrmManual *ui;

    // Finds the find box's text after (or before) the current place and
    // selects it; returns whether the text occurs at all. The result label
    // says "Not found" when it does not.
    bool findNext(bool backward = false);

    // The guide's text as built in.
    static QString guideText();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
