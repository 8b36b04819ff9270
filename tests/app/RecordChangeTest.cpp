// The page "Změna záznamů" driven as a user drives it: the grid filled from the clipboard
// (CSV with ';' and a spreadsheet's tab-separated cells, quoted cells, a text the reader
// refuses), copied back as CSV that pastes again, cleared, shaped by the spin
// edits, and the record change run from it as a test run and a real run on a small table of
// the demo agenda's year, with the page's refusals in the error box.

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "app/MainForm.h"
#include "app/pages/RecordGrid.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/Regional.h"
#include "demo/DemoData.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "log/Terminal.h"
#include "money/DBMoney.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"
#include "tests/app/ModalBox.h"

namespace {

// Finds a descendant by object name and type. A missing control, or one of another type, aborts
// the whole test program, so callers can use the result without a null check.
template <typename T>
T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QLatin1String(name));
    if (!child) qFatal("control %s missing", name);
    return child;
}

// Works for line edits and spin boxes alike, since both take the keys as text. The old content is
// removed first; otherwise the new digits would join the old ones.
void TypeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Kod (text key) and Popis of a two-column table in the year folder.
void WriteTable(const std::filesystem::path& file) {
    TTableDef def;
    // Kod is the only index, and the real-run test seeks by it. Cislo is there to show what an
    // empty pasted cell does to a number.
    def.Fields = {{"Kod", 'C', 10}, {"Popis", 'C', 20}, {"Cislo", 'L', 4}};
    def.Indexes = {{{"Kod"}}};
    CreateTableFile(file, def);
    TTableFileWriter writer(file);
    writer.AddRow({Variant("K1"), Variant("jedna"), Variant(1)});
    writer.AddRow({Variant("K2"), Variant("dva"), Variant(2)});
    writer.Commit();
}

}  // namespace

// One window and one table serve all slots, which run in declaration order. Grid content and spin
// values carry over from slot to slot, while the table file is expected to change only in the real
// run of testRunReportsAndRealRunChanges.
class RecordChangeTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::filesystem::path table_;
    // Declared before the window, which is built on a reference to it: members are destroyed in
    // reverse order, so the window goes first even without cleanupTestCase.
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;

    QWidget& Page() const { return *Child<QWidget>(*window_, "ZmenaZaznamu"); }
    TRecordGrid& Grid() const { return *Child<TRecordGrid>(*window_, "ZmenaZaznamuData"); }
    QSpinBox* PocetPK() const { return Child<QSpinBox>(*window_, "ZmenaZaznamuPocetPK"); }
    QSpinBox* PocetPoli() const { return Child<QSpinBox>(*window_, "ZmenaZaznamuPocetPoli"); }
    QString PaneText() const { return window_->Terminal()->toPlainText(); }

    void Click(const char* button) {
        QTest::mouseClick(Child<QPushButton>(*window_, button), Qt::LeftButton);
    }
    // Goes through the system clipboard and the page's own button, so whatever the clipboard held
    // before is lost.
    void Paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        Click("Button1");
    }
    // Yields one entry per grid column, so comparing a row with an expected list checks the number
    // of columns too.
    QStringList Row(int row) const {
        QStringList cells;
        for (int c = 0; c < Grid().columnCount(); ++c) cells << Grid().Cell(row, c);
        return cells;
    }
    // The raw content of the table file, for telling whether a run wrote anything to it. A file
    // that cannot be opened gives an empty array.
    QByteArray TableBytes() const {
        QFile file(QString::fromStdString(table_.string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        SetCmdLineParams({"test_record_change"});
        SetRegional({',', "dd.MM.yyyy"});
        const std::string root = dir_.filePath("Money").toStdString();
        TDemoOptions options;
        options.InvoicesPerYear = 5;
        CreateDemoTree(root, options);
        // The folders correspond to the agenda NOVAK and the year 2026 that the settings below
        // select; a table elsewhere would not be found by the run.
        table_ = std::filesystem::path(root) / "Agenda.NOVAK" / "Rok.2026" / "Zmeny.dat";
        WriteTable(table_);
        const QString ini = dir_.filePath("davkovna.ini");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Money]\nRootDirectory=%1\nAgenda=NOVAK=Novák\nRok=2026=2026\n")
                       .arg(QString::fromStdString(root))
                       .toUtf8());
        // Closing flushes the buffered text, so the settings are on disk before OpenProjIniFile
        // reads them.
        file.close();
        OpenProjIniFile(ini.toStdString(), true);
        dm_ = std::make_unique<TMoneyS3DM>();
        // The global pointer is set before the window is created, and cleanupTestCase clears it
        // before the module is destroyed.
        MoneyS3DM = dm_.get();
        window_ = std::make_unique<TForm1>(*dm_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->PageControl()->setCurrentIndex(window_->PageControl()->indexOf(&Page()));
    }

    // Takes things down in the reverse order of initTestCase: the window refers to the data
    // module, so it has to go first.
    void cleanupTestCase() {
        window_.reset();
        MoneyS3DM = nullptr;
        dm_.reset();
        ProjIniFile.reset();
    }

    void pasteCutsAtSemicolonsOrAtASpreadsheetsTabs_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("row0");
        QTest::addColumn<QStringList>("row1");
        // The separator closing each line adds no third column.
        QTest::newRow("semicolons, each cell followed by one")
            << "Kod;Popis;\r\nK1;a;\r\n"
            << QStringList{"Kod", "Popis"} << QStringList{"K1", "a"};
        // Only the last separator is dropped: "a;;" is the cell "a" and an empty cell, not one
        // cell and not three.
        QTest::newRow("empty last field")
            << "a;;\nb;" << QStringList{"a", ""} << QStringList{"b", ""};
        QTest::newRow("spreadsheet tabs")
            << "Kod\tPopis\tCislo\nK1\tx y\t3\n"
            << QStringList{"Kod", "Popis", "Cislo"} << QStringList{"K1", "x y", "3"};
        QTest::newRow("spreadsheet tabs, quoted cell")
            << "Kod\tPopis\nK1\t\"x\"\"y\ndruhý\"\n"
            << QStringList{"Kod", "Popis"} << QStringList{"K1", "x\"y\ndruhý"};
        // A semicolon in the text makes it CSV, so the tab stays part of the cell.
        QTest::newRow("tabs inside ';' cells")
            << "Kod;Popis\nK1;a\tb" << QStringList{"Kod", "Popis"} << QStringList{"K1", "a\tb"};
        QTest::newRow("quoted separator and line break")
            << "Kod;Popis\r\nK1;\"a;b\r\nc\"\r\n"
            << QStringList{"Kod", "Popis"} << QStringList{"K1", "a;b\r\nc"};
    }
    void pasteCutsAtSemicolonsOrAtASpreadsheetsTabs() {
        QFETCH(QString, clipboard);
        QFETCH(QStringList, row0);
        QFETCH(QStringList, row1);
        Paste(clipboard);
        QCOMPARE(Row(0), row0);
        QCOMPARE(Row(1), row1);
        // Two pasted lines still give five rows, the rest being blank, and the column spin edit
        // follows the width of the pasted text.
        QCOMPARE(Grid().rowCount(), 5);
        QCOMPARE(PocetPoli()->value(), row0.size());
    }

    void copyWritesEveryRowAsCsvThatPastesBackAndClearEmptiesTheGrid() {
        Paste(QStringLiteral("Kod;Popis\nK1;\"a; \"\"b\"\"\""));
        QCOMPARE(Row(1), (QStringList{"K1", "a; \"b\""}));
        Click("Button2");
        const QString copied = QApplication::clipboard()->text();
        // Only the cell with a separator and quotes is quoted, its inner quotes doubled. The three
        // lines of a lone ";" are the blank rows that fill the grid up to five.
        QCOMPARE(copied, QStringLiteral("Kod;Popis\r\nK1;\"a; \"\"b\"\"\"\r\n;\r\n;\r\n;\r\n"));
        Paste(copied);
        QCOMPARE(Row(1), (QStringList{"K1", "a; \"b\""}));
        // Clearing empties the cells, the header row included, but keeps the grid's five rows and
        // two columns.
        Click("Button3");
        QCOMPARE(Grid().columnCount(), 2);
        QCOMPARE(Grid().rowCount(), 5);
        QCOMPARE(Row(1), (QStringList{"", ""}));
    }

    void spinEditsShapeAndColourTheGrid() {
        Click("Button3");
        // Columns come before keys, so that three keys out of four columns leave one column
        // without the key colour to compare with.
        TypeInto(PocetPoli(), QStringLiteral("4"));
        QCOMPARE(Grid().columnCount(), 4);
        TypeInto(PocetPK(), QStringLiteral("3"));
        // Row 0 has the header colour even above key columns. In the last row, columns 0 to 2 have
        // the key colour and column 3 does not.
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(Grid().item(0, c)->background().color(), TRecordGrid::HeaderColour());
            const bool key = c < 3;
            QCOMPARE(Grid().item(4, c)->background().color() == TRecordGrid::KeyColour(), key);
        }
        // Pasting two columns brings the key count below the column count.
        Paste(QStringLiteral("Doklad;Popis\nFV001;text"));
        // Three keys no longer fit two columns, so the count drops to 1 and column 1 returns to
        // the plain background.
        QCOMPARE(PocetPK()->value(), 1);
        QCOMPARE(Grid().item(1, 1)->background().color(), Grid().palette().color(QPalette::Base));
    }

    void testRunReportsAndRealRunChanges() {
        TypeInto(Child<QLineEdit>(*window_, "ZmenaZaznamuTabulka"), QStringLiteral("Zmeny"));
        Child<QCheckBox>(*window_, "ZmenaZaznamuRok")->setChecked(true);
        // K2 is in the table and K9 is not, hence one found and one not found. The key count is
        // not typed here: the previous slot leaves it at 1, making Kod alone the key.
        Paste(QStringLiteral("Kod;Popis;Cislo\nK2;nový;\nK9;x;1\n"));
        const QByteArray before = TableBytes();
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().contains(QStringLiteral("Nalezeno: 1, Nenalezeno: 1")));
        QVERIFY(PaneText().contains(QStringLiteral("Nalezeno: K2;\nNenalezeno: K9;")));
        // The test run names the rows it would touch, yet the file must stay the same byte for
        // byte.
        QCOMPARE(TableBytes(), before);

        window_->StartAction()->trigger();
        // The test run has already logged the same summary, so waiting for the text alone would
        // succeed at once; the second occurrence is the real run's.
        QTRY_COMPARE(PaneText().count(QStringLiteral("Nalezeno: 1, Nenalezeno: 1")), 2);
        QVERIFY(TableBytes() != before);
        auto table = dm_->AgendaContext()->OpenAgendaTable("Zmeny", "2026");
        table->SetIndexFieldNames("Kod");
        table->Open();
        QVERIFY(table->SeekKey({"K2"}));
        QCOMPARE(table->FieldNamed("Popis").GetText(), std::string("nový"));
        QCOMPARE(table->FieldNamed("Cislo").GetInt(), 0);  // cleared: a blank number
    }

    void refusalsShowInTheErrorBox_data() {
        QTest::addColumn<QString>("tabulka");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("keys");
        QTest::addColumn<QString>("message");
        // Three keys out of three columns leave no column to change.
        QTest::newRow("keys") << "Zmeny" << 3 << 3 << "Počet primárních klíčů mimo rozsah.";
        QTest::newRow("path") << "../Zmeny" << 2 << 1
                              << "Neplatný název tabulky \"../Zmeny\": zadejte jen název "
                                 "tabulky, bez cesty.";
    }
    void refusalsShowInTheErrorBox() {
        QFETCH(QString, tabulka);
        QFETCH(int, columns);
        QFETCH(int, keys);
        QFETCH(QString, message);
        TypeInto(Child<QLineEdit>(*window_, "ZmenaZaznamuTabulka"), tabulka);
        // Keeps the first `columns` names: for 2 it pastes "Kod;Popis". The keys are typed after
        // the paste because pasting can lower their count, and the "keys" case needs its 3 to
        // stand.
        Paste(QStringLiteral("Kod;Popis;Cislo").section(u';', 0, columns - 1));
        TypeInto(PocetPK(), QString::number(keys));
        QString shown;
        OnNextMessageBox([&shown](QMessageBox& box) { shown = box.text(); });
        window_->StartTestAction()->trigger();
        // Compared without waiting: the box opens and is answered inside trigger(), so `shown` is
        // already filled.
        QCOMPARE(shown, message);
    }

    void aPasteTheReaderRefusesNamesLineAndColumnAndTheGridStaysCleared() {
        QString shown;
        OnNextMessageBox([&shown](QMessageBox& box) { shown = box.text(); });
        Paste(QStringLiteral("Kod;Popis\nK1;a\nK2;b;c\n"));
        QCOMPARE(shown, QStringLiteral("Řádek 3, sloupec 3: buňka \"c\" leží za posledním "
                                       "sloupcem hlavičky (sloupců v hlavičce: 2)"));
        QCOMPARE(Grid().rowCount(), 5);
        QCOMPARE(Grid().columnCount(), 2);
        // Nothing of the refused text is kept, not even the header and the line before the bad
        // one.
        QCOMPARE(Row(0), (QStringList{"", ""}));
    }
};

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RecordChangeTest)
#include "RecordChangeTest.moc"
