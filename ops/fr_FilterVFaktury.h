#pragma once
// The invoice filter frame: a reusable composite control that sits on each operation page of
// the main window and lets the user fill a TFakturyFilter. Page "Filter" holds the conditions
// (document-number prefixes, type, variable-symbol range, pre-posting code, paid state); page
// "Seznam" holds an explicit list of document numbers, one per line.
//
// Every control carries its name as objectName (PrefixGroup, PrefixAllow, PrefixDeny, Typ,
// Faktury, Dobropisy, VS, VSAll, VSFrom, VSTo, Predkontace, Neuhrazene, SeznamDokladu), so that
// the window can store and restore the values by name and disable Typ or PrefixDeny on pages
// where they must not change. User-interface thread only.

#include <QWidget>

#include "ops/FakturyFilter.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;

class TVFakturyFilterFrame : public QWidget {
    Q_OBJECT
public:
    explicit TVFakturyFilterFrame(QWidget* parent = nullptr);

    // The controls show the filter. The document list is appended to the lines already in
    // SeznamDokladu, which is not cleared. Afterwards VSFrom/VSTo are enabled exactly when
    // VSAll is unchecked.
    void ShowFilter(const TFakturyFilter& filter);

    // The filter is reset to its defaults and filled from the controls: texts and list lines
    // trimmed of characters of code 32 or below, blank list lines dropped; the range edits are
    // read even while disabled (FVSAll decides whether they count).
    void ReadFilter(TFakturyFilter& filter) const;

    // VSFrom and VSTo enabled exactly when VSAll is unchecked.
    void UpdateVSControls();

    // 1 checked, 0 unchecked, -1 grayed.
    static int GetTriState(const QCheckBox* box);
    // Grayed for a negative value, unchecked for 0, checked for a positive value.
    static void SetTriState(QCheckBox* box, int value);

    QTabWidget* PageControl() const { return pageControl_; }
    QGroupBox* PrefixGroup() const { return prefixGroup_; }
    QLineEdit* PrefixAllow() const { return prefixAllow_; }
    QLineEdit* PrefixDeny() const { return prefixDeny_; }
    QGroupBox* Typ() const { return typ_; }
    QCheckBox* Faktury() const { return faktury_; }
    QCheckBox* Dobropisy() const { return dobropisy_; }
    QGroupBox* VS() const { return vs_; }
    QCheckBox* VSAll() const { return vsAll_; }
    QSpinBox* VSFrom() const { return vsFrom_; }
    QSpinBox* VSTo() const { return vsTo_; }
    QLineEdit* Predkontace() const { return predkontace_; }
    QCheckBox* Neuhrazene() const { return neuhrazene_; }
    QPlainTextEdit* SeznamDokladu() const { return seznamDokladu_; }

private:
    QWidget* BuildFilterPage();
    QWidget* BuildSeznamPage();
    QGroupBox* BuildPrefixGroup();
    QGroupBox* BuildTypGroup();
    QGroupBox* BuildVSGroup();

    QTabWidget* pageControl_ = nullptr;
    QGroupBox* prefixGroup_ = nullptr;
    QLineEdit* prefixAllow_ = nullptr;
    QLineEdit* prefixDeny_ = nullptr;
    QGroupBox* typ_ = nullptr;
    QCheckBox* faktury_ = nullptr;
    QCheckBox* dobropisy_ = nullptr;
    QGroupBox* vs_ = nullptr;
    QCheckBox* vsAll_ = nullptr;
    QSpinBox* vsFrom_ = nullptr;
    QSpinBox* vsTo_ = nullptr;
    QLineEdit* predkontace_ = nullptr;
    QCheckBox* neuhrazene_ = nullptr;
    QPlainTextEdit* seznamDokladu_ = nullptr;
};
