#pragma once

#include <QAccessibleWidget>

class TPageControl;

// The page control as assistive technology sees it: the control holds its
// list of tabs (role PageTabList) and then its pages; each tab is a page
// tab (role PageTab) named by its caption, selected while its page is the
// one shown, and pressing it shows its page. (The tabs are buttons on the
// screen, which a screen reader would otherwise read as check boxes.)
class TPageControlAccessible : public QAccessibleWidget
{
public:
    explicit TPageControlAccessible(TPageControl *control);

    // Registers the factory of the control's, the list's and the tabs'
    // interfaces (once).
    static void install();
    // Marks the control's child that holds the tabs.
    static void markTabList(QWidget *strip);
    // Tells assistive technology that the shown page changed.
    static void currentChanged(TPageControl *control);

    // QAccessibleInterface: the tab list first, then the pages.
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QList<QWidget *> children() const;
};
