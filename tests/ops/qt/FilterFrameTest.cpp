// The invoice filter frame driven as a user drives it: typing, clicking, pasting a list, and
// what the window reads back with ReadFilter.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include "ops/fr_FilterVFaktury.h"

namespace {

// findChild matches the object name and the type together and searches nested children too, so a
// control with the right name but another class counts as missing.
template <typename T>
T* Child(const TVFakturyFilterFrame& frame, const char* name) {
    T* child = frame.findChild<T*>(QString::fromLatin1(name));
    // QVERIFY ends in a plain return and cannot be used in a function that returns a value. qFatal
    // ends the whole program instead, so callers use the pointer without a null check.
    if (!child) qFatal("control %s missing", name);
    return child;
}

// Replaces the text of an edit the way a user does: select all, type.
void TypeInto(QWidget* edit, const QString& text) {
    // Key events are ignored by a disabled widget, so the edit must be enabled before this is
    // called.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void ClickBox(QCheckBox* box) {
    // The default click point is the widget's centre. A check box reacts on its indicator and
    // caption, and one stretched by a layout can have empty space at the centre, so the click goes
    // 5 pixels from the left edge at half height.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
}

// Starts from a default filter, so a field that ReadFilter left alone would come back with its
// default value. A test proves a field is read when it expects something other than the default.
TFakturyFilter ReadBack(const TVFakturyFilterFrame& frame) {
    TFakturyFilter filter;
    frame.ReadFilter(filter);
    return filter;
}

}  // namespace

// Qt Test runs the private slots as tests, apart from init, cleanup and the _data slot. init and
// cleanup run around every test and every data row, so no test sees controls changed by another.
class FilterFrameTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        frame_ = std::make_unique<TVFakturyFilterFrame>();
        frame_->resize(900, 300);
        frame_->show();
        // Clicks use real widget sizes, so the window has to be laid out and shown first. If this
        // check fails, Qt Test skips the test function.
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    }
    void cleanup() { frame_.reset(); }

    void controlsCarryTheirNamesAndCaptions() {
        auto& f = *frame_;
        QCOMPARE(Child<QGroupBox>(f, "PrefixGroup")->title(), QStringLiteral("Prefix č.dokladu"));
        QCOMPARE(Child<QGroupBox>(f, "Typ")->title(), QStringLiteral("Typ"));
        QCOMPARE(Child<QGroupBox>(f, "VS")->title(), QStringLiteral("Var.symbol"));
        QCOMPARE(Child<QCheckBox>(f, "Faktury")->text(), QStringLiteral("Faktury"));
        QCOMPARE(Child<QCheckBox>(f, "Dobropisy")->text(), QStringLiteral("Dobropisy"));
        QCOMPARE(Child<QCheckBox>(f, "VSAll")->text(), QStringLiteral("Všechny"));
        QCOMPARE(Child<QCheckBox>(f, "Neuhrazene")->text(), QStringLiteral("Neuhrazené"));
        QVERIFY(Child<QCheckBox>(f, "Neuhrazene")->isTristate());
        // The result is dropped on purpose: the lookup itself is the check, since a missing
        // control ends the program.
        Child<QLineEdit>(f, "PrefixAllow");
        Child<QLineEdit>(f, "PrefixDeny");
        Child<QLineEdit>(f, "Predkontace");
        Child<QSpinBox>(f, "VSFrom");
        Child<QSpinBox>(f, "VSTo");
        auto* memo = Child<QPlainTextEdit>(f, "SeznamDokladu");
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        QStringList labels;
        for (const QLabel* label : f.findChildren<QLabel*>()) labels << label->text();
        // These labels are found by their text, not by object name. The whole text must match, so
        // "Od" is not satisfied by a longer caption containing it.
        for (const char* text : {"ALLOW", "DENY", "Od", "Do", "Předkontace"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        const QLabel* listLabel = f.findChild<QLabel*>(QStringLiteral("SeznamLabel"));
        QVERIFY(listLabel);
        QCOMPARE(listLabel->text(),
                 QStringLiteral("Na každý řádek vložit číslo dokladu (copy&paste)"));

        const QTabWidget* pages = f.PageControl();
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QStringLiteral("Filter"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Seznam"));
        QCOMPARE(pages->currentIndex(), 0);
    }

    void freshFrameReadsTheDefaults() {
        const TFakturyFilter read = ReadBack(*frame_);
        const TFakturyFilter defaults;
        QCOMPARE(read.FPrefixAllow, defaults.FPrefixAllow);
        // Literal values from here on, so a changed default in TFakturyFilter cannot pass by being
        // compared with itself.
        QCOMPARE(read.FFaktury, true);
        QCOMPARE(read.FDobropisy, true);
        QCOMPARE(read.FVSAll, true);
        QCOMPARE(read.FVSFrom, 0);
        QCOMPARE(read.FVSTo, 999999999);
        QCOMPARE(read.FNeuhrazene, -1);
        QVERIFY(read.FSeznam.empty());
        QVERIFY(!frame_->VSFrom()->isEnabled());
        QVERIFY(!frame_->VSTo()->isEnabled());
    }

    void whatTheUserEntersIsReadTrimmed() {
        TypeInto(frame_->PrefixAllow(), QStringLiteral("  FV "));
        TypeInto(frame_->PrefixDeny(), QStringLiteral("FVX\t"));
        TypeInto(frame_->Predkontace(), QStringLiteral(" 3Fv "));
        ClickBox(frame_->Dobropisy());
        // Has to come before typing the range: the two edits are disabled while VSAll is ticked
        // and would ignore the keys.
        ClickBox(frame_->VSAll());
        TypeInto(frame_->VSFrom(), QStringLiteral("100"));
        TypeInto(frame_->VSTo(), QStringLiteral("200"));

        const TFakturyFilter read = ReadBack(*frame_);
        QCOMPARE(read.FPrefixAllow, std::string("FV"));
        QCOMPARE(read.FPrefixDeny, std::string("FVX"));
        QCOMPARE(read.FPredkontace, std::string("3Fv"));
        QCOMPARE(read.FFaktury, true);
        QCOMPARE(read.FDobropisy, false);
        QCOMPARE(read.FVSAll, false);
        QCOMPARE(read.FVSFrom, 100);
        QCOMPARE(read.FVSTo, 200);
    }

    void pastedListDropsBlankLinesAndTrimsNumbers() {
        // A widget on a hidden tab page cannot take the focus, so the page is switched before
        // typing.
        frame_->PageControl()->setCurrentIndex(1);
        auto* memo = frame_->SeznamDokladu();
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("  FV001 "));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("   "));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("\tFV002"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("FV001"));
        QTest::keyClick(memo, Qt::Key_Return);

        const TFakturyFilter read = ReadBack(*frame_);
        // Six lines were typed, counting the empty last one: two are empty, one holds just spaces,
        // three hold numbers. Order is kept and the repeated FV001 is not merged.
        QCOMPARE(read.FSeznam, (std::vector<std::string>{"FV001", "FV002", "FV001"}));
    }

    void clickingVSAllSwitchesTheRangeEdits() {
        ClickBox(frame_->VSAll());
        QVERIFY(!frame_->VSAll()->isChecked());
        QVERIFY(frame_->VSFrom()->isEnabled());
        QVERIFY(frame_->VSTo()->isEnabled());
        ClickBox(frame_->VSAll());
        QVERIFY(!frame_->VSFrom()->isEnabled());
        QVERIFY(!frame_->VSTo()->isEnabled());
    }

    void rangeIsReadWhileDisabledButDoesNotCount() {
        // Disabling a spin box blocks the user, not setValue, so the value changes although VSAll
        // is still ticked. ReadFilter passes 150 on as it is, and FVSAll is what marks the range
        // as not in force.
        frame_->VSFrom()->setValue(150);
        QVERIFY(frame_->VSAll()->isChecked());
        const TFakturyFilter read = ReadBack(*frame_);
        QCOMPARE(read.FVSFrom, 150);
        QCOMPARE(read.FVSAll, true);
    }

    void showFilterPutsEveryFieldIntoTheControls() {
        TFakturyFilter shown;
        shown.FPrefixAllow = "FV";
        shown.FPrefixDeny = "FVZ";
        shown.FPredkontace = "3FV";
        shown.FFaktury = false;
        shown.FDobropisy = true;
        shown.FVSAll = false;
        // A spin box clamps values to its range, so -5 and the largest 32-bit int come back
        // unchanged only if the range of the edits reaches that far.
        shown.FVSFrom = -5;
        shown.FVSTo = 2147483647;
        shown.FNeuhrazene = 1;
        shown.FSeznam = {"A1", "B2"};
        frame_->ShowFilter(shown);

        QCOMPARE(frame_->PrefixAllow()->text(), QStringLiteral("FV"));
        QCOMPARE(frame_->PrefixDeny()->text(), QStringLiteral("FVZ"));
        QCOMPARE(frame_->Predkontace()->text(), QStringLiteral("3FV"));
        QVERIFY(!frame_->Faktury()->isChecked());
        QCOMPARE(frame_->Neuhrazene()->checkState(), Qt::Checked);
        QVERIFY(frame_->VSFrom()->isEnabled());
        QCOMPARE(frame_->VSFrom()->text(), QStringLiteral("-5"));

        const TFakturyFilter read = ReadBack(*frame_);
        QCOMPARE(read.FPrefixAllow, shown.FPrefixAllow);
        QCOMPARE(read.FPrefixDeny, shown.FPrefixDeny);
        QCOMPARE(read.FPredkontace, shown.FPredkontace);
        QCOMPARE(read.FFaktury, shown.FFaktury);
        QCOMPARE(read.FDobropisy, shown.FDobropisy);
        QCOMPARE(read.FVSAll, shown.FVSAll);
        QCOMPARE(read.FVSFrom, shown.FVSFrom);
        QCOMPARE(read.FVSTo, shown.FVSTo);
        QCOMPARE(read.FNeuhrazene, shown.FNeuhrazene);
        QCOMPARE(read.FSeznam, shown.FSeznam);

        // A default filter has to disable the range edits again, so ShowFilter must set the
        // enabled state in both directions.
        frame_->ShowFilter(TFakturyFilter());
        QVERIFY(!frame_->VSFrom()->isEnabled());
    }

    void showFilterAppendsTheListToTheLinesAlreadyThere() {
        // The text ends with a line break, so the cursor line is empty. The list must continue
        // there without leaving a blank line between X1 and A1.
        frame_->SeznamDokladu()->setPlainText(QStringLiteral("X1\n"));
        TFakturyFilter shown;
        shown.FSeznam = {"A1", "B2"};
        frame_->ShowFilter(shown);
        QCOMPARE(frame_->SeznamDokladu()->toPlainText(), QStringLiteral("X1\nA1\nB2"));
        QCOMPARE(ReadBack(*frame_).FSeznam, (std::vector<std::string>{"X1", "A1", "B2"}));
    }

    // Qt Test pairs this with triStateRoundTrips by the name suffix, and the column names and
    // types must match its QFETCH lines. Values are reduced to their sign: -7 reads back as -1 and
    // 2 as 1.
    void triStateRoundTrips_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<Qt::CheckState>("shown");
        QTest::newRow("grayed") << -1 << -1 << Qt::PartiallyChecked;
        QTest::newRow("far negative") << -7 << -1 << Qt::PartiallyChecked;
        QTest::newRow("unchecked") << 0 << 0 << Qt::Unchecked;
        QTest::newRow("checked") << 1 << 1 << Qt::Checked;
        QTest::newRow("above one") << 2 << 1 << Qt::Checked;
    }
    void triStateRoundTrips() {
        QFETCH(int, value);
        QFETCH(int, expected);
        QFETCH(Qt::CheckState, shown);
        TVFakturyFilterFrame::SetTriState(frame_->Neuhrazene(), value);
        QCOMPARE(frame_->Neuhrazene()->checkState(), shown);
        QCOMPARE(TVFakturyFilterFrame::GetTriState(frame_->Neuhrazene()), expected);
        QCOMPARE(ReadBack(*frame_).FNeuhrazene, expected);
    }

    void clickingNeuhrazeneCyclesThroughThreeStates() {
        // A fresh frame starts at -1, so the box is first set to 0. Qt steps a tristate box from
        // unchecked to partially checked to checked, which gives -1, 1, 0 here and not numeric
        // order.
        TVFakturyFilterFrame::SetTriState(frame_->Neuhrazene(), 0);
        ClickBox(frame_->Neuhrazene());
        QCOMPARE(ReadBack(*frame_).FNeuhrazene, -1);
        ClickBox(frame_->Neuhrazene());
        QCOMPARE(ReadBack(*frame_).FNeuhrazene, 1);
        ClickBox(frame_->Neuhrazene());
        QCOMPARE(ReadBack(*frame_).FNeuhrazene, 0);
    }

private:
    // Set by init and emptied by cleanup, so it is null outside a running test.
    std::unique_ptr<TVFakturyFilterFrame> frame_;
};

QTEST_MAIN(FilterFrameTest)
#include "FilterFrameTest.moc"
