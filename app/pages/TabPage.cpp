/*
 * Builds the common frame of a page and links it to the window through callbacks. The constructor
 * stacks description, optional filter frame and body, and subclasses then fill the body and
 * register a handler. Agenda and RunLong depend on functions the window supplies later: without an
 * agenda source the call raises, without a runner the task runs directly.
 */
#include "app/pages/TabPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/Exception.h"
#include "ops/fr_FilterVFaktury.h"

TTabPage::TTabPage(const QString& name, const QString& caption, const QString& description,
                   TLayout layout, QWidget* parent)
    : QScrollArea(parent), FCaption(caption) {
    setObjectName(name);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int border = layout.Border ? 10 : 0;
    column->setContentsMargins(border, border, border, border);

    FDescription = new QLabel(description, content);
    FDescription->setTextFormat(Qt::PlainText);
    FDescription->setWordWrap(true);
    FDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (layout.Emphasis) {
        QFont bold = FDescription->font();
        bold.setBold(true);
        FDescription->setFont(bold);
    }
    column->addWidget(FDescription, layout.Emphasis ? 1 : 0);

    // Without a filter name FFilterFrame stays null, so a handler on such a page must not use
    // FilterFrame().
    if (!layout.FilterName.isEmpty()) {
        FFilterFrame = new TVFakturyFilterFrame(content);
        FFilterFrame->setObjectName(layout.FilterName);
        column->addWidget(FFilterFrame);
    }

    FBody = new QVBoxLayout;
    // The spare height goes to the body, or to the description on an emphasised page.
    column->addLayout(FBody, layout.Emphasis ? 0 : 1);
    setWidget(content);
}

void TTabPage::AddRow(const QString& label, QWidget* control) {
    // The form takes its place in the body at the first call, and later rows join it there.
    if (!FForm) {
        FForm = new QFormLayout;
        FForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        FBody->addLayout(FForm);
    }
    if (label.isEmpty()) {
        FForm->addRow(control);
        return;
    }
    auto* caption = new QLabel(label);
    caption->setBuddy(control);
    FForm->addRow(caption, control);
}

void TTabPage::SetHandler(THandler handler) {
    FHandler = std::move(handler);
    emit HandlerChanged();
}

TMoneyS3Agenda& TTabPage::Agenda() const {
    if (!FAgendaSource)
        throw Exception("Agenda pro stránku " + objectName().toStdString() + " není připravena");
    // The source is asked at every call, so a changed context takes effect at once.
    return FAgendaSource();
}

void TTabPage::RunLong(const THandler& task) const {
    if (FRunner)
        FRunner(task);
    else
        task();
}
