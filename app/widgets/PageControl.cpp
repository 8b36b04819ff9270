/*
 * Couples a wrapping row of checkable tab buttons to a stack of pages through a shared index: a
 * tab's position in FButtons, its id in the button group and its page's place in the stack are the
 * same number. Clicks, shortcuts and arrow keys all end in setCurrentIndex; the stack's change
 * signal then updates the tabs and is passed on as currentChanged. "No page selected" is a state
 * the stack cannot hold while it has pages, so FNone records it and a blank frame takes the
 * stack's place.
 */
#include "app/widgets/PageControl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

// One tab, drawn by the style as a tab bar draws its tabs.
class TTabButton : public QAbstractButton {
public:
    TTabButton(const QString& caption, TPageControl& owner, QWidget* parent)
        : QAbstractButton(parent), FOwner(owner), FCaption(caption) {
        // The caption is not given to setText, which would turn an "&" in it into an Alt shortcut.
        // The button therefore has no text of its own, and assistive tools get the caption from
        // here.
        setAccessibleName(caption);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QString Caption() const { return FCaption; }

    QSize sizeHint() const override {
        QStyleOptionTab option;
        InitOption(option);
        const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
        const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
        const QSize content(fontMetrics().horizontalAdvance(FCaption) + hspace,
                            fontMetrics().height() + vspace);
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, content, this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionTab option;
        InitOption(option);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }

    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                // QAbstractButton has its own handling of the arrow keys, so they are taken before
                // it sees them.
                FOwner.StepFromTab(-1);
                break;
            case Qt::Key_Right:
            case Qt::Key_Down:
                FOwner.StepFromTab(1);
                break;
            default:
                QAbstractButton::keyPressEvent(event);
        }
    }

private:
    void InitOption(QStyleOptionTab& option) const {
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        option.text = FCaption;
        // Each tab stands on its own: rows wrap, so no tab has fixed neighbours.
        option.position = QStyleOptionTab::OnlyOneTab;
        option.documentMode = false;
        if (isChecked()) option.state |= QStyle::State_Selected;
        if (hasFocus()) option.state |= QStyle::State_HasFocus;
    }

    TPageControl& FOwner;
    QString FCaption;
};

namespace {

// Lays its items out left to right, starting a new row where the next one would not fit.
class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }
    ~TFlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { FItems.append(item); }
    int count() const override { return static_cast<int>(FItems.size()); }
    QLayoutItem* itemAt(int index) const override { return FItems.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // As narrow as the widest tab, each tab on a row of its own.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : FItems) size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        Arrange(rect, true);
    }

private:
    // The height the items take in `rect`; places them when `place` is set.
    int Arrange(const QRect& rect, bool place) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.x(), y = area.y(), rowHeight = 0;
        for (QLayoutItem* item : FItems) {
            const QSize size = item->sizeHint();
            // QRect::right() is the last pixel inside, hence the + 1. At a width of 200, tabs 80
            // wide and 24 high go to x 0 and 80; the third would end at 240, so it starts a new
            // row at x 0, y 24, and the height comes to 48. The first test keeps an item wider
            // than the whole area on the row it starts, where wrapping could not help it.
            if (x > area.x() && x + size.width() > area.right() + 1) {
                x = area.x();
                y += rowHeight;
                rowHeight = 0;
            }
            if (place) item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width();
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight - rect.y() + contentsMargins().bottom();
    }

    QList<QLayoutItem*> FItems;
};

}  // namespace

TPageControl::TPageControl(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FTabArea = new QWidget(this);
    FTabArea->setObjectName(QStringLiteral("Tabs"));
    new TFlowLayout(FTabArea);
    column->addWidget(FTabArea);
    FPages = new QStackedWidget(this);
    FPages->setFrameShape(QFrame::StyledPanel);
    column->addWidget(FPages, 1);
    // Has the same frame and stretch as the stack, so the area below the tabs keeps its look and
    // size when the two are swapped.
    FBlank = new QFrame(this);
    static_cast<QFrame*>(FBlank)->setFrameShape(QFrame::StyledPanel);
    FBlank->hide();
    column->addWidget(FBlank, 1);

    FTabs = new QButtonGroup(this);
    FTabs->setExclusive(true);
    connect(FTabs, &QButtonGroup::idClicked, this, &TPageControl::setCurrentIndex);
    // The tabs are brought up to date before the signal goes on, so a receiver of currentChanged
    // already finds the right tab checked.
    connect(FPages, &QStackedWidget::currentChanged, this, [this](int index) {
        ShowCurrentTab(index);
        emit currentChanged(index);
    });

    // Anywhere in the window, as a tab widget's keys work from any of its pages.
    const auto shortcut = [this](const QKeySequence& keys, bool forward) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, forward] { SelectNextPage(forward); });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), true);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), true);
    // Qt usually reports Shift+Tab as Key_Backtab rather than Key_Tab, so both forms are bound.
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), false);
}

TPageControl::~TPageControl() = default;

int TPageControl::addTab(QWidget* page, const QString& caption) {
    auto* tab = new TTabButton(caption, *this, FTabArea);
    const int index = FPages->addWidget(page);
    // The page's index serves as the button's id, which idClicked passes straight to
    // setCurrentIndex. This holds because pages are only ever appended; removing or inserting one
    // would need the ids renumbered.
    FTabs->addButton(tab, index);
    FTabArea->layout()->addWidget(tab);
    FButtons.append(tab);
    // The stack makes its first page current inside addWidget, and its signal arrives before
    // FButtons holds the new tab. This second call checks that tab, and gives later ones their
    // focus policy.
    ShowCurrentTab(FPages->currentIndex());
    return index;
}

void TPageControl::ShowCurrentTab(int index) {
    // Like a tab bar, the row is one stop for the Tab key: only the current tab takes focus;
    // with no page selected, the first tab takes it. An exclusive group keeps one tab checked,
    // so it is exclusive only while one is.
    FTabs->setExclusive(false);
    for (int i = 0; i < FButtons.size(); ++i) {
        // setChecked does not emit a click, so the group's idClicked does not lead back into
        // setCurrentIndex from here.
        FButtons[i]->setChecked(i == index);
        FButtons[i]->setFocusPolicy(i == std::max(index, 0) ? Qt::TabFocus : Qt::NoFocus);
    }
    FTabs->setExclusive(index >= 0);
}

int TPageControl::count() const {
    return FPages->count();
}
int TPageControl::currentIndex() const {
    return FNone ? -1 : FPages->currentIndex();
}
QWidget* TPageControl::currentWidget() const {
    return FNone ? nullptr : FPages->currentWidget();
}
QWidget* TPageControl::widget(int index) const {
    return FPages->widget(index);
}
int TPageControl::indexOf(const QWidget* page) const {
    return FPages->indexOf(const_cast<QWidget*>(page));
}

QString TPageControl::tabText(int index) const {
    return index >= 0 && index < FButtons.size() ? FButtons[index]->Caption() : QString();
}

int TPageControl::HeightForPage(int width, int pageHeight) const {
    // The frame counts twice, for its top and bottom edges: two rows of 24, a page of 300 and a
    // frame 1 wide need 350.
    return FTabArea->heightForWidth(width) + pageHeight + 2 * FPages->frameWidth();
}

QAbstractButton* TPageControl::TabButton(int index) const {
    return FButtons.value(index);
}

void TPageControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    if (FNone) {
        // Cleared before the stack moves, so that a receiver of currentChanged reads the new page
        // from currentIndex() and not -1.
        FNone = false;
        FBlank->hide();
        FPages->show();
        if (FPages->currentIndex() == index) {
            // The stack does not change, so it tells nobody: the control does.
            ShowCurrentTab(index);
            emit currentChanged(index);
            return;
        }
    }
    FPages->setCurrentIndex(index);
}

void TPageControl::SelectNone() {
    if (FNone || count() == 0) return;
    // The stack keeps its current page while hidden; from here on FNone makes currentIndex() and
    // currentWidget() report none. It is set before the signal for that reason.
    FNone = true;
    FPages->hide();
    FBlank->show();
    ShowCurrentTab(-1);
    emit currentChanged(-1);
}

void TPageControl::SelectNextPage(bool forward) {
    if (count() == 0) return;
    if (currentIndex() < 0) {
        setCurrentIndex(forward ? 0 : count() - 1);
        return;
    }
    // Going back adds count() - 1 instead of subtracting 1, which keeps the remainder from turning
    // negative: with 4 pages, page 0 gives 3 % 4 = 3 and page 2 gives 5 % 4 = 1.
    setCurrentIndex((currentIndex() + (forward ? 1 : count() - 1)) % count());
}

void TPageControl::StepFromTab(int step) {
    // Unlike SelectNextPage this stops at the ends. With no page selected the index is -1, so a
    // step forward reaches page 0 and a step back does nothing.
    const int index = currentIndex() + step;
    if (index < 0 || index >= count()) return;
    setCurrentIndex(index);
    // Comes after the page change, when ShowCurrentTab has already made this tab the row's stop
    // for the Tab key.
    FButtons[index]->setFocus(Qt::TabFocusReason);
}
