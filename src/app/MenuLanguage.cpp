/*
 * Reads and writes the menu language in the settings under kLanguageKey, stored as "ja" or "en",
 * and loads the English menu translation from the program's resources.
 */
#include "app/MenuLanguage.h"

#include <QSettings>
#include <QTranslator>

namespace menus {

namespace {
const QString kJapanese = QStringLiteral("ja");
const QString kEnglish = QStringLiteral("en");
} // namespace

Language keptLanguage(const QSettings &settings)
{
    // Only the exact text "en" gives English; any other kept value, or none at all, gives
    // Japanese.
    return settings.value(QLatin1String(kLanguageKey)).toString() == kEnglish ? Language::English
                                                                                 : Language::Japanese;
}

void keepLanguage(QSettings &settings, Language language)
{
    settings.setValue(QLatin1String(kLanguageKey), language == Language::English ? kEnglish : kJapanese);
}

bool loadEnglish(QTranslator &translator)
{
    // Built in by the build (translations/flitbench_en.ts, through lrelease).
    return translator.load(QStringLiteral(":/i18n/flitbench_en.qm"));
}

} // namespace menus
