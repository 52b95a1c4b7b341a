#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

class TField;
struct TFormatSettings;

// The balloon a box shows at itself when it refuses a typed character, as
// desktops do for boxes that take numbers only: what the box takes and, for
// a number, which decimal separator to use. It stays while the user goes on
// typing, and goes when the box loses the focus or hides, or after a while.
// A screen reader is told: the balloon is an alert whose name is its text,
// and the box carries the text as its description while the balloon shows.
class TRefusedKeyBalloon : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY(TRefusedKeyBalloon)

public:
    // Shows (or moves and renews) the balloon under `editor`, for a box on
    // `field` that refused `refused`. Shows nothing for a field that takes
    // every character.
    static void refused(QWidget *editor, const TField *field, QChar refused);
    // The balloon shown at `editor` now; null when none shows.
    static TRefusedKeyBalloon *shownAt(const QWidget *editor);

    // What the balloon says for a box on a field of `field`'s class that
    // refused `refused` under the settings `fs`; empty when it says nothing.
    static QString message(const TField *field, QChar refused, const TFormatSettings &fs);

    // How long a balloon stays without another refused character.
    static constexpr int ShowMs = 8000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TRefusedKeyBalloon(QWidget *editor);
    void showFor(const QString &text);
    void dismiss();
    void place();

    QPointer<QWidget> m_editor;
    QString m_editorDescription;  // the box's own description, given back on hiding
    QTimer m_timer;
};
