#include "app/pages/PageInfo.h"

#include <QBoxLayout>
#include <QLabel>

#include "app/Version.h"

TPageInfo::TPageInfo(QWidget* parent)
    : TTabPage(QStringLiteral("TabSheet1"), QStringLiteral("Info"),
               QStringLiteral(
                   "Nástroj pro hromadné oprace s daty Money S3, pro které neexistuje vhodná "
                   "funkce přímo v Money S3.\n\nPoužití na vlastní riziko. Operace nejdříve "
                   "zkoušet na zkušební databázi. Před změnou ostré databáze data zazálohovat."),
               {.FilterName = QString(), .Border = true, .Emphasis = true}, parent) {
    auto* version = new QLabel(QStringLiteral("Verze %1").arg(QString::fromUtf8(kDavkovnaVersion)));
    version->setObjectName(QStringLiteral("InfoVersion"));
    Body()->addWidget(version);
}
