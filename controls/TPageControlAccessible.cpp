/*
 * Gives the page control, its row of tabs and each tab their own accessible interfaces through one
 * factory, which chooses by class name and by the marker property that markTabList puts on the
 * strip. The control's interface lists the marked strip first and then the pages in stack order,
 * and it builds that list again on every query. A tab reports itself as selected while its button
 * is checked. currentChanged sends a selection event to every tab, so the tab that lost the
 * selection is read again along with the new one.
 */
#include "TPageControlAccessible.h"

#include "TAccessibleTable.h"
#include "TPageControl.h"

#include <QAbstractButton>

namespace {

// Name of the dynamic property that marks the strip; an unmarked plain widget gets no interface
// from this factory.
const char *const TabListProperty = "ardentryPageTabList";

bool isTabList(const QObject *o)
{
    // False for null, for non-widgets and for widgets on which the property is unset.
    return o && o->isWidgetType() && o->property(TabListProperty).toBool();
}

// The row of tabs: one list of them.
class TabListAccessible : public QAccessibleWidget
{
public:
    explicit TabListAccessible(QWidget *strip) : QAccessibleWidget(strip, QAccessible::PageTabList) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

// One tab: selected while its page is shown; its action shows the page.
class TabAccessible : public QAccessibleWidget
{
public:
    explicit TabAccessible(QAbstractButton *tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    QAbstractButton *tab() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return tab()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Selected follows the checked state, and checkable and checked are cleared so the tab is
        // not announced as a check box.
        s.selected = tab()->isChecked();
        s.checkable = false;
        s.checked = false;
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        // The click goes through the control's button group, which shows the tab's page.
        if (actionName == pressAction())
            tab()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *pageControlFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TPageControl"))
        return new TPageControlAccessible(static_cast<TPageControl *>(object));
    if (className == QLatin1String("QWidget") && isTabList(object))
        return new TabListAccessible(static_cast<QWidget *>(object));
    // A tool button counts as a tab only when its parent is the marked strip.
    if (className == QLatin1String("QToolButton") && isTabList(object->parent()))
        return new TabAccessible(static_cast<QAbstractButton *>(object));
    return nullptr;
}

} // namespace

TPageControlAccessible::TPageControlAccessible(TPageControl *control)
    : QAccessibleWidget(control, QAccessible::LayeredPane)
{
}

void TPageControlAccessible::install()
{
    TAccessibleTable::install(pageControlFactory);
}

void TPageControlAccessible::currentChanged(TPageControl *control)
{
    if (!QAccessible::isActive())
        return;
    // Every tab gets the event, not only the new one, so the tab that lost the selection is read
    // again too.
    for (int i = 0; i < control->count(); ++i) {
        if (QAbstractButton *tab = control->tabButton(i)) {
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(tab, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QList<QWidget *> TPageControlAccessible::children() const
{
    auto *control = static_cast<TPageControl *>(widget());
    QList<QWidget *> list;
    // Any marked child comes first, so with the strip present, page i is child i + 1.
    for (QObject *o : control->children())
        if (isTabList(o))
            list << static_cast<QWidget *>(o);
    for (int i = 0; i < control->count(); ++i)
        list << control->widget(i);
    return list;
}

int TPageControlAccessible::childCount() const
{
    return int(children().size());
}

QAccessibleInterface *TPageControlAccessible::child(int index) const
{
    const QList<QWidget *> list = children();
    // An index out of range gives null.
    return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
}

int TPageControlAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // A null child, or one whose object is not a listed widget, gives -1.
    return child ? int(children().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
}

void TPageControlAccessible::markTabList(QWidget *strip)
{
    strip->setProperty(TabListProperty, true);
}
