#pragma once
// TPageControl: pages stacked under a row of tabs that wraps onto further rows when the tabs do
// not fit the width, so every page stays one click away at any window width (Qt's QTabBar keeps
// a single row and hides the tabs that do not fit behind scroll arrows).
//
// Its interface follows QTabWidget's where the window and its tests use one: pages are added
// with a caption, addressed by index, and `currentChanged` tells when another page shows.
// The keyboard works as on a tab widget: Ctrl+Tab and Ctrl+Shift+Tab (also Ctrl+PgDown and
// Ctrl+PgUp) anywhere in the window go to the next and the previous page, wrapping around;
// on the focused tab (the row is one stop of the Tab key, as a tab bar is) the arrow keys move
// to the neighbouring page. The tabs take no mnemonics, so Alt+letter stays with the window's
// menu. User-interface thread only.

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;
class TTabButton;

class TPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);
    ~TPageControl() override;

    // Appends a page (the control takes it over) and returns its index. The first page added
    // becomes the current one.
    int addTab(QWidget* page, const QString& caption);
    int count() const;
    // -1 while there is no page, or while none is selected.
    int currentIndex() const;
    QWidget* currentWidget() const;
    // None for an index out of range.
    QWidget* widget(int index) const;
    int indexOf(const QWidget* page) const;
    QString tabText(int index) const;
    // The height the control needs to show `pageHeight` of a page at `width`: the rows of
    // tabs, the page and the frame around it.
    int HeightForPage(int width, int pageHeight) const;
    // The tab of a page, as the user sees and clicks it; none for an index out of range.
    QAbstractButton* TabButton(int index) const;

public slots:
    // An index out of range changes nothing.
    void setCurrentIndex(int index);
    // Shows no page and checks no tab until the user (or setCurrentIndex) picks one.
    void SelectNone();
    // The next page (or the previous one), wrapping around at the ends.
    void SelectNextPage(bool forward);

signals:
    void currentChanged(int index);

private:
    friend class TTabButton;
    // The arrow keys on a focused tab: the neighbouring page, its tab taking the focus.
    void StepFromTab(int step);
    void ShowCurrentTab(int index);

    QWidget* FTabArea = nullptr;
    QButtonGroup* FTabs = nullptr;
    QStackedWidget* FPages = nullptr;
    // Stands in for the pages while none is selected.
    QWidget* FBlank = nullptr;
    bool FNone = false;
    QList<TTabButton*> FButtons;
};
