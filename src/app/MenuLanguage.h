#pragma once
// The language of the menu texts: Japanese, in which the menus were
// written, or English, from the translation built into the program (Qt's
// translation files, the Japanese texts their source). The choice is kept
// between runs.

#include <QString>

class QSettings;
class QTranslator;

namespace menus {

enum class Language { Japanese, English };

// The settings key that keeps the choice: "ja" or "en".
inline constexpr char kLanguageKey[] = "MenuLanguage";

// The language the settings keep; Japanese when they keep none or one
// this program does not know.
Language keptLanguage(const QSettings &settings);
void keepLanguage(QSettings &settings, Language language);

// Loads the English menu texts into `translator`; false when the
// translation cannot be read.
bool loadEnglish(QTranslator &translator);

} // namespace menus
