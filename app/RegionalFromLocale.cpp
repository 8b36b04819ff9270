#include "app/RegionalFromLocale.h"

#include <QLocale>

namespace {
// The core's date patterns know d, dd, M, MM, yy and yyyy; every other character stands for
// itself. Qt's short formats may also hold quoted literals and names of days or months, which
// become literals or numbers here.
std::string CorePattern(const QString& qtPattern) {
    std::string pattern;
    for (qsizetype i = 0; i < qtPattern.size();) {
        const QChar c = qtPattern[i];
        qsizetype run = 1;
        while (i + run < qtPattern.size() && qtPattern[i + run] == c) ++run;
        if (c == u'\'') {
            const qsizetype end = qtPattern.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? qtPattern.size() : end;
            pattern += qtPattern.mid(i + 1, stop - i - 1).toStdString();
            i = stop + 1;
            continue;
        }
        if (c == u'd') {
            if (run <= 2) pattern += std::string(static_cast<size_t>(run), 'd');
        } else if (c == u'M') {
            pattern += run == 1 ? "M" : "MM";
        } else if (c == u'y') {
            pattern += run == 2 ? "yy" : "yyyy";
        } else {
            pattern += QString(qtPattern.mid(i, run)).toStdString();
        }
        i += run;
    }
    return pattern;
}
}  // namespace

TRegionalSettings RegionalFromLocale(const QLocale& locale) {
    TRegionalSettings regional;
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 0x80)
        regional.DecimalSeparator = static_cast<char>(point[0].unicode());
    const std::string pattern = CorePattern(locale.dateFormat(QLocale::ShortFormat));
    if (pattern.find('d') != std::string::npos && pattern.find('M') != std::string::npos &&
        pattern.find('y') != std::string::npos)
        regional.ShortDateFormat = pattern;
    return regional;
}
