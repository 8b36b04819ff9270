/*
 * Lets the user edit a TFakturyFilter in two tabs, one of single criteria and one of a pasted list
 * of document numbers. The constructor builds both pages through the Build methods, which also set
 * the starting values, and then ties the range edits to their check box. After that, ShowFilter
 * carries a filter into the controls and ReadFilter carries the controls back into a filter, so
 * the widgets themselves hold the state between the two calls. Texts and list lines are trimmed on
 * the way out only; the three-state box travels as -1, 0 or 1.
 */
#include "ops/fr_FilterVFaktury.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

namespace {

// Leading and trailing characters of code 32 or below removed (blanks, tabs, CR, LF and other
// control characters), the way the filter's texts and list lines are cleaned.
QString TrimControls(const QString& text) {
    // Both ends move inwards and stop where they meet, so a text of blanks alone gives an empty
    // string. For " \tAB\r" begin stops at 2 and end at 4, which leaves "AB". Characters above 32,
    // such as a no-break space (160), stay.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

std::string TrimmedText(const QString& text) {
    return TrimControls(text).toStdString();
}

// The memo's lines as a line list sees them: a final line break does not start another line.
QStringList MemoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // Just one trailing empty entry goes: "A\nB\n" gives A and B, while "A\n\n" gives A and an
    // empty line. Empty lines in the middle stay too; ReadFilter skips them later.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QSpinBox* NewRangeEdit(const char* name, QWidget* parent) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The range must be set before any value: a new spin box accepts 0 to 99 and would clamp
    // whatever lies outside. With the full int range, every bound a filter can hold is shown and
    // read back unchanged.
    edit->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return edit;
}

}  // namespace

// The pages must be built before the connection is made, because building them is what creates
// vsAll_ and the range edits.
TVFakturyFilterFrame::TVFakturyFilterFrame(QWidget* parent) : QWidget(parent) {
    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("PageControl"));
    pageControl_->addTab(BuildFilterPage(), QStringLiteral("Filter"));
    pageControl_->addTab(BuildSeznamPage(), QStringLiteral("Seznam"));
    pageControl_->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageControl_);

    // A state change made by the program (ShowFilter, restored settings) must update the range
    // edits just as a click does, so the handler hangs on the state, not on the click.
    connect(vsAll_, &QCheckBox::toggled, this, [this] { UpdateVSControls(); });
    // The box was ticked while the page was being built, before the handler was connected, so the
    // first enabled state has to be set by hand.
    UpdateVSControls();
}

QWidget* TVFakturyFilterFrame::BuildFilterPage() {
    // Created without a parent; the tab widget takes ownership when the constructor adds the page.
    // The group boxes likewise get their parent when they are added to this page's layout.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("FilterSheet"));
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(BuildPrefixGroup());
    layout->addWidget(BuildTypGroup());
    layout->addWidget(BuildVSGroup());

    auto* rest = new QGridLayout;
    predkontace_ = new QLineEdit(page);
    predkontace_->setObjectName(QStringLiteral("Predkontace"));
    auto* predkontaceLabel = new QLabel(QStringLiteral("Předkontace"), page);
    predkontaceLabel->setBuddy(predkontace_);
    neuhrazene_ = new QCheckBox(QStringLiteral("Neuhrazené"), page);
    neuhrazene_->setObjectName(QStringLiteral("Neuhrazene"));
    neuhrazene_->setTristate(true);
    // The partial state is the starting one and is read back as -1, distinct from both ticked (1)
    // and unticked (0).
    neuhrazene_->setCheckState(Qt::PartiallyChecked);
    rest->addWidget(predkontaceLabel, 0, 0);
    rest->addWidget(predkontace_, 1, 0);
    rest->addWidget(neuhrazene_, 2, 0);
    rest->setRowStretch(3, 1);
    layout->addLayout(rest);
    layout->addStretch(1);
    return page;
}

QGroupBox* TVFakturyFilterFrame::BuildPrefixGroup() {
    prefixGroup_ = new QGroupBox(QStringLiteral("Prefix č.dokladu"));
    prefixGroup_->setObjectName(QStringLiteral("PrefixGroup"));
    prefixAllow_ = new QLineEdit(prefixGroup_);
    prefixAllow_->setObjectName(QStringLiteral("PrefixAllow"));
    prefixDeny_ = new QLineEdit(prefixGroup_);
    prefixDeny_->setObjectName(QStringLiteral("PrefixDeny"));
    auto* allowLabel = new QLabel(QStringLiteral("ALLOW"), prefixGroup_);
    allowLabel->setBuddy(prefixAllow_);
    auto* denyLabel = new QLabel(QStringLiteral("DENY"), prefixGroup_);
    denyLabel->setBuddy(prefixDeny_);

    auto* layout = new QGridLayout(prefixGroup_);
    layout->addWidget(allowLabel, 0, 0);
    layout->addWidget(prefixAllow_, 0, 1);
    layout->addWidget(denyLabel, 1, 0);
    layout->addWidget(prefixDeny_, 1, 1);
    return prefixGroup_;
}

QGroupBox* TVFakturyFilterFrame::BuildTypGroup() {
    typ_ = new QGroupBox(QStringLiteral("Typ"));
    typ_->setObjectName(QStringLiteral("Typ"));
    faktury_ = new QCheckBox(QStringLiteral("Faktury"), typ_);
    faktury_->setObjectName(QStringLiteral("Faktury"));
    faktury_->setChecked(true);
    dobropisy_ = new QCheckBox(QStringLiteral("Dobropisy"), typ_);
    dobropisy_->setObjectName(QStringLiteral("Dobropisy"));
    dobropisy_->setChecked(true);

    auto* layout = new QVBoxLayout(typ_);
    layout->addWidget(faktury_);
    layout->addWidget(dobropisy_);
    layout->addStretch(1);
    return typ_;
}

QGroupBox* TVFakturyFilterFrame::BuildVSGroup() {
    vs_ = new QGroupBox(QStringLiteral("Var.symbol"));
    vs_->setObjectName(QStringLiteral("VS"));
    vsAll_ = new QCheckBox(QStringLiteral("Všechny"), vs_);
    vsAll_->setObjectName(QStringLiteral("VSAll"));
    vsAll_->setChecked(true);
    vsFrom_ = NewRangeEdit("VSFrom", vs_);
    vsFrom_->setValue(0);
    vsTo_ = NewRangeEdit("VSTo", vs_);
    vsTo_->setValue(TFakturyFilter::kDefaultVSTo);
    auto* fromLabel = new QLabel(QStringLiteral("Od"), vs_);
    fromLabel->setBuddy(vsFrom_);
    auto* toLabel = new QLabel(QStringLiteral("Do"), vs_);
    toLabel->setBuddy(vsTo_);

    auto* layout = new QGridLayout(vs_);
    layout->addWidget(vsAll_, 0, 0, 1, 2);
    layout->addWidget(fromLabel, 1, 0);
    layout->addWidget(vsFrom_, 1, 1);
    layout->addWidget(toLabel, 2, 0);
    layout->addWidget(vsTo_, 2, 1);
    return vs_;
}

QWidget* TVFakturyFilterFrame::BuildSeznamPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("SeznamSheet"));
    // No buddy: a label without one shows the ampersand as it stands.
    auto* label =
        new QLabel(QStringLiteral("Na každý řádek vložit číslo dokladu (copy&paste)"), page);
    label->setObjectName(QStringLiteral("SeznamLabel"));
    label->setTextFormat(Qt::PlainText);
    seznamDokladu_ = new QPlainTextEdit(page);
    seznamDokladu_->setObjectName(QStringLiteral("SeznamDokladu"));
    seznamDokladu_->setLineWrapMode(QPlainTextEdit::NoWrap);
    seznamDokladu_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    layout->addWidget(seznamDokladu_, 1);
    return page;
}

// Every control except the list is overwritten by the filter's value. Changing vsAll_ here also
// fires the toggled handler.
void TVFakturyFilterFrame::ShowFilter(const TFakturyFilter& filter) {
    prefixAllow_->setText(QString::fromStdString(filter.FPrefixAllow));
    prefixDeny_->setText(QString::fromStdString(filter.FPrefixDeny));
    predkontace_->setText(QString::fromStdString(filter.FPredkontace));
    faktury_->setChecked(filter.FFaktury);
    dobropisy_->setChecked(filter.FDobropisy);
    vsAll_->setChecked(filter.FVSAll);
    vsFrom_->setValue(filter.FVSFrom);
    vsTo_->setValue(filter.FVSTo);
    SetTriState(neuhrazene_, filter.FNeuhrazene);
    // The filter's entries are appended to the lines already in the memo, not put in their place:
    // with "A" in the memo and B and C in the filter, it then shows A, B, C. An empty list leaves
    // the memo as it is, and showing the same filter twice lists its entries twice.
    if (!filter.FSeznam.empty()) {
        QStringList lines = MemoLines(seznamDokladu_);
        for (const std::string& entry : filter.FSeznam) lines.append(QString::fromStdString(entry));
        seznamDokladu_->setPlainText(lines.join(QLatin1Char('\n')));
    }
    // The toggled signal comes only when the box really changes, so this call settles the range
    // edits whatever state it had before.
    UpdateVSControls();
}

void TVFakturyFilterFrame::ReadFilter(TFakturyFilter& filter) const {
    filter.SetDefaults();
    filter.FPrefixAllow = TrimmedText(prefixAllow_->text());
    filter.FPrefixDeny = TrimmedText(prefixDeny_->text());
    filter.FPredkontace = TrimmedText(predkontace_->text());
    filter.FFaktury = faktury_->isChecked();
    filter.FDobropisy = dobropisy_->isChecked();
    filter.FVSAll = vsAll_->isChecked();
    // The bounds are read even while "Všechny" is ticked and the edits are disabled, so FVSAll has
    // to be consulted along with them. Their order is not checked here; From may be greater than
    // To.
    filter.FVSFrom = vsFrom_->value();
    filter.FVSTo = vsTo_->value();
    filter.FNeuhrazene = GetTriState(neuhrazene_);
    for (const QString& line : MemoLines(seznamDokladu_)) {
        const QString entry = TrimControls(line);
        // Lines that are empty after trimming are dropped; the others keep their order, and
        // repeated numbers stay repeated.
        if (!entry.isEmpty()) filter.FSeznam.push_back(entry.toStdString());
    }
}

void TVFakturyFilterFrame::UpdateVSControls() {
    const bool range = !vsAll_->isChecked();
    vsFrom_->setEnabled(range);
    vsTo_->setEnabled(range);
}

// Inverse of SetTriState: ticked is 1, unticked 0, partial -1.
int TVFakturyFilterFrame::GetTriState(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::Unchecked:
            return 0;
        case Qt::PartiallyChecked:
            return -1;
    }
    // Reached only by a value outside the three enumerators, which then counts as the partial
    // state.
    return -1;
}

// Any negative value shows as partial and any positive one as ticked, so a 2 would be read back as
// 1.
void TVFakturyFilterFrame::SetTriState(QCheckBox* box, int value) {
    if (value < 0) {
        // Three-state mode lets the user click back to the partial state later. The other branch
        // leaves the mode as it was, so a box built with it keeps all three states.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        box->setCheckState(value == 0 ? Qt::Unchecked : Qt::Checked);
    }
}
