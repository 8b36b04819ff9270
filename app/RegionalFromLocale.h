#pragma once
// The regional settings (decimal separator, short date pattern) as a Qt locale gives them; the
// window reads QLocale::system() once at start-up into the core's regional settings.

#include "base/Regional.h"

class QLocale;

TRegionalSettings RegionalFromLocale(const QLocale& locale);
