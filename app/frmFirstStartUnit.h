#pragma once

#include <QDialog>

namespace Ui {
class TfrmFirstStart;
}
class TFirstStartUndo;

// The window of a first start: the program has no engine configuration at
// all (a fresh account), so no alias can name the books yet. It offers new
// empty books in the user's data folder, sample books to try the program
// on, books in a folder the user picks, or books on a PostgreSQL server.
// Start makes the books with the administration tool's own code (or opens
// the books already at that place: books are never made over), points the
// alias ARD at them and closes, and start-up goes on. A failure is shown in
// the standard error box, undoes what the step wrote and leaves the window
// open. Cancel (or Esc) closes it having written nothing.
class TfrmFirstStart : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TfrmFirstStart)

public:
    // dataFolder: where the program keeps its own files; new books go into
    // its "Books" folder and sample books into "Sample Books".
    explicit TfrmFirstStart(const QString &dataFolder, QWidget *parent = nullptr);
    ~TfrmFirstStart() override;

    Ui::TfrmFirstStart *ui;

    QString newBooksFolder() const;
    QString sampleBooksFolder() const;

    // Makes or opens the chosen books and points the alias at them, then
    // accepts the window. Throws EDatabaseError with what is wrong, having
    // undone what it wrote.
    void btnStartClick(QObject *Sender);
    void btnBrowseClick(QObject *Sender);

    // Whether start-up must ask: no engine configuration file exists.
    static bool needed();
    // The user's data folder of the program.
    static QString standardDataFolder();
    // Shows the window; true when the alias now names the books.
    static bool Execute();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void updateChoice();
    void makeBooks(TFirstStartUndo &undo);

    QString m_dataFolder;
};
