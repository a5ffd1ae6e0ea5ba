#pragma once
// The menu bar: the File, Edit and Window menus, built once and shared by
// every window that shows a menu bar. Handlers are bound to items by the
// item's name; choosing an item runs the handler bound to it, with the
// item's index. Window > Language shows the menu texts in Japanese (as
// they were written) or in English, at once and from then on.

#include "app/MenuLanguage.h"
#include "ui/Menus.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class MainMenuBar : public QObject, public ui::Menus {
    Q_OBJECT
public:
    // A menu handler: receives the item's index (0 for items without one)
    // and returns true when it handled the choice.
    using Handler = ui::Menus::Handler;

    // The one menu bar, built on first use; it lives until the application
    // object goes away.
    static MainMenuBar &instance();

    // The item or menu of that name (a menu is found as its QAction; the
    // submenu Window > Language too); nullptr when there is none.
    QAction *item(const QString &name) const;
    QMenu *menu(const QString &name) const;
    // The menus of the bar from left to right.
    QList<QMenu *> menus() const;

    // Shows the menus in a window's menu bar; doing it again changes nothing.
    void attachTo(QMenuBar *bar) const override;
    // Makes the items that answer from any window (Open...) reachable by
    // their shortcuts in a window that shows no menu bar.
    void reachFrom(QWidget &window) const;

    // Binds the handler to the item; binding again replaces the handler.
    void bind(const QString &name, Handler handler) override;
    // Chooses the item as the user does: runs its handler with the item's
    // index; false when no handler is bound.
    bool choose(const QString &name);
    // The same with the index given (an item of a list made as its menu
    // opens).
    bool choose(const QString &name, int index);

    // File > Recent Flights lists these files (their names without the
    // folder) each time it opens; choosing the nth runs the handler bound
    // to "FileRecentFlight" with index n.
    void setRecentFlights(std::function<QStringList()> flights);

    // The font families for the menus, whose texts are Japanese: `base`
    // (the menus' own family, which keeps Latin text as it was), then
    // Windows' Japanese UI fonts, "Yu Gothic UI" and "Meiryo UI", those of
    // them that `installed` knows. Qt takes each character from the first
    // family that has it; without these, its fallback may draw the kanji
    // from a Chinese font on a Windows of another language. Empty when
    // neither is installed: the menus keep the font they have.
    static QStringList menuFamilies(const QString &base,
                                    const std::function<bool(const QString &family)> &installed);

    // The menu texts in that language, at once; the choice is kept for the
    // next run (in dialogs::settings()). Japanese at first.
    void setLanguage(menus::Language language);
    menus::Language language() const { return mLanguage; }
    // The language the settings keep, applied without keeping it again:
    // the program calls it as it starts.
    void useKeptLanguage();

    ~MainMenuBar() override;

private:
    // An item's text in the language shown.
    using Text = std::function<QString()>;

    MainMenuBar();
    QMenu *addMenu(const QString &name, const Text &text);
    QAction *addItem(QMenu *menu, const QString &name, const Text &text,
                     const QString &shortcut = {}, int index = -1);
    QAction *addSeparator(QMenu *menu, const QString &name);
    // An item that runs one of the standard editing commands (edit is a
    // value of the editing commands' list in the source).
    void addEditItem(QMenu *menu, const QString &name, const Text &text, int edit,
                     const QString &shortcut = {});
    void addLanguageMenu(QMenu *window);
    // Applies the language: the translation in or out, every text anew.
    void showLanguage(menus::Language language);
    void retranslate();

    // The submenu of the recent flights, filled as it opens.
    void addRecentFlights(QMenu *file);
    void fillRecentFlights(QMenu *menu);

    std::vector<std::unique_ptr<QMenu>> mMenus;
    std::function<QStringList()> mRecentFlights;
    QMap<QString, QAction *> mItems;
    QMap<QString, Handler> mHandlers;
    QList<std::pair<QAction *, Text>> mTexts;   // every text, for a change of language
    QTranslator mEnglish;
    bool mEnglishLoaded = false;
    menus::Language mLanguage = menus::Language::Japanese;
};
