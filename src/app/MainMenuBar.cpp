/*
 * Builds the one shared menu model: File, Edit and Window menus, with a language submenu, whose
 * actions are found by object name. Triggering an ordinary item goes through choose, which looks
 * up the handler bound under the item's name and passes it the item's "index" property. Edit items
 * skip the handlers and act on the focused text control. Each item's text is stored as a function
 * next to its action, so retranslate can set every text again after the language changes.
 * instance() makes the object on first use, and a post routine deletes it when the application
 * object is destroyed.
 */
#include "app/MainMenuBar.h"

#include "app/Module1.h"
#include "ui/FileTypes.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Made by instance() on first use.
MainMenuBar *gInstance = nullptr;

// The standard editing commands of the Edit menu.
enum Edit : int { Undo, Cut, Copy, Paste, Clear, SelectAll };

// Registered once by instance(). Setting gInstance back to null means a later instance() call
// builds a fresh menu bar.
void destroyInstance()
{
    // Runs at the start of the application object's destruction, while
    // widgets may still be deleted.
    delete gInstance;
    gInstance = nullptr;
}

// The texts written in Japanese, the source of the translation (lupdate
// collects them from here, translations/ keeps their English).
constexpr char kContext[] = "MainMenuBar";
// QT_TRANSLATE_NOOP only marks the text for extraction. The pointer keeps the source text, and
// translated() looks it up each time the text is needed.
const char *const kFileTitle = QT_TRANSLATE_NOOP("MainMenuBar", "ファイル");
const char *const kQuit = QT_TRANSLATE_NOOP("MainMenuBar", "終了");
const char *const kEditTitle = QT_TRANSLATE_NOOP("MainMenuBar", "編集");
const char *const kUndo = QT_TRANSLATE_NOOP("MainMenuBar", "取り消す");
const char *const kCut = QT_TRANSLATE_NOOP("MainMenuBar", "カット");
const char *const kCopy = QT_TRANSLATE_NOOP("MainMenuBar", "コピー");
const char *const kPaste = QT_TRANSLATE_NOOP("MainMenuBar", "貼り付け");
const char *const kClear = QT_TRANSLATE_NOOP("MainMenuBar", "削除");
const char *const kSelectAll = QT_TRANSLATE_NOOP("MainMenuBar", "すべてを選択");

// A Japanese text in the language shown.
std::function<QString()> translated(const char *source)
{
    // The lookup runs on every call, so retranslate picks up a translator installed or removed
    // after the item was made.
    return [source] { return QCoreApplication::translate(kContext, source); };
}

// A text that is the same in every language.
std::function<QString()> fixed(const QString &text)
{
    // Used for the language names, so each name stays in its own words whichever translator is
    // installed.
    return [text] { return text; };
}

// Qt reads a single "&" in an item's text as the mark of its access key;
// the texts are shown as they are.
QString shown(const QString &text)
{
    // For example, "A&B" becomes "A&&B", which Qt shows as "A&B" with no access key.
    QString escaped = text;
    return escaped.replace(u'&', QLatin1String("&&"));
}

// A template because QPlainTextEdit and QTextEdit have these methods under the same names but not
// through a shared base.
template <typename TextArea>
void editArea(TextArea *area, Edit edit)
{
    switch (edit) {
    case Undo: area->undo(); break;
    case Cut: area->cut(); break;
    case Copy: area->copy(); break;
    case Paste: area->paste(); break;
    case Clear:
        // Removes only the selected text; with no selection removeSelectedText changes nothing.
        // Setting the cursor back applies the edit to the area.
        if (!area->isReadOnly()) {
            QTextCursor cursor = area->textCursor();
            cursor.removeSelectedText();
            area->setTextCursor(cursor);
        }
        break;
    case SelectAll: area->selectAll(); break;
    }
}

void editField(QLineEdit *field, Edit edit)
{
    switch (edit) {
    case Undo: field->undo(); break;
    case Cut: field->cut(); break;
    case Copy: field->copy(); break;
    case Paste: field->paste(); break;
    case Clear:
        // Only the selection: without one, del() would take the next character.
        if (!field->isReadOnly() && field->hasSelectedText())
            field->del();
        break;
    case SelectAll: field->selectAll(); break;
    }
}

// The standard editing command on the text control that has the focus.
void editFocused(Edit edit)
{
    QWidget *focus = QApplication::focusWidget();
    // When an editable combo box has the focus, its line edit receives the command. A non-editable
    // combo, any other widget, or no focus at all matches nothing below, so nothing happens.
    if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->isEditable())
        focus = combo->lineEdit();
    if (auto *field = qobject_cast<QLineEdit *>(focus))
        editField(field, edit);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        editArea(plain, edit);
    else if (auto *rich = qobject_cast<QTextEdit *>(focus))
        editArea(rich, edit);
}

// Japanese texts in a Japanese font where one is installed.
void preferJapaneseFont(QWidget *widget)
{
    QFont font = widget->font();
    const QStringList families = MainMenuBar::menuFamilies(font.family(), [](const QString &family) {
        return QFontDatabase::hasFamily(family);
    });
    // With no Japanese family installed, the widget keeps its font unchanged.
    if (families.isEmpty())
        return;
    font.setFamilies(families);
    widget->setFont(font);
}

} // namespace

// For example, if only "Meiryo UI" is installed, the result is (base, "Meiryo UI"); if neither is
// installed, the list is empty. The base family stays first, and the Japanese families after it
// are tried in order for characters it lacks.
QStringList MainMenuBar::menuFamilies(const QString &base,
                                      const std::function<bool(const QString &family)> &installed)
{
    QStringList families;
    for (const QString &japanese : {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI")})
        if (installed(japanese))
            families << japanese;
    if (!families.isEmpty())
        families.prepend(base);
    return families;
}

MainMenuBar &MainMenuBar::instance()
{
    // Only the first call creates the object and registers the post routine; later calls return
    // the same object.
    if (!gInstance) {
        gInstance = new MainMenuBar();
        qAddPostRoutine(destroyInstance);
    }
    return *gInstance;
}

MainMenuBar::MainMenuBar()
{
    // The order of the addMenu calls is the order attachTo puts the menus on the bar. Items given
    // index 0 store it as a property, and choose also reads 0 for items that have no property.
    QMenu *file = addMenu(QStringLiteral("FileMenu"), translated(kFileTitle));
    addItem(file, QStringLiteral("RecOpen"), Module1::kRecOpen, QStringLiteral("Ctrl+O"), 0);
    addRecentFlights(file);
    addSeparator(file, QStringLiteral("UntitledSeparator"));
    addItem(file, QStringLiteral("FileRecSave"), Module1::kRecSave, QStringLiteral("Ctrl+S"), 0);
    addItem(file, QStringLiteral("FileExportPython"), Module1::kExportPython);
    addSeparator(file, QStringLiteral("UntitledSeparator0"));
    QAction *quit = addItem(file, QStringLiteral("FileQuit"), translated(kQuit));
    quit->setMenuRole(QAction::QuitRole);
    // Without the program's own handler (App binds one that closes the
    // controller window, which lands the drone first), quitting quits.
    bind(QStringLiteral("FileQuit"), [](int) {
        QCoreApplication::quit();
        return true;
    });

    QMenu *edit = addMenu(QStringLiteral("EditMenu"), translated(kEditTitle));
    addEditItem(edit, QStringLiteral("EditUndo"), translated(kUndo), Undo, QStringLiteral("Ctrl+Z"));
    addSeparator(edit, QStringLiteral("EditSeparator1"));
    addEditItem(edit, QStringLiteral("EditCut"), translated(kCut), Cut, QStringLiteral("Ctrl+X"));
    addEditItem(edit, QStringLiteral("EditCopy"), translated(kCopy), Copy, QStringLiteral("Ctrl+C"));
    addEditItem(edit, QStringLiteral("EditPaste"), translated(kPaste), Paste, QStringLiteral("Ctrl+V"));
    addEditItem(edit, QStringLiteral("EditClear"), translated(kClear), Clear);
    addSeparator(edit, QStringLiteral("EditSeparator2"));
    addEditItem(edit, QStringLiteral("EditSelectAll"), translated(kSelectAll), SelectAll,
                QStringLiteral("Ctrl+A"));

    // The object name "kWindowMenu" must be used exactly as written by item() and menu() lookups.
    QMenu *window = addMenu(QStringLiteral("kWindowMenu"), Module1::kWindow);
    addItem(window, QStringLiteral("WindowControll"), Module1::kShowControllerWindow);
    addItem(window, QStringLiteral("WindowShowRecordAndPlayWindow"), Module1::kShowRecordPlayWindow);
    addItem(window, QStringLiteral("WindowFlightPath"), Module1::kShowFlightPathWindow);
    addItem(window, QStringLiteral("WindowTelemetry"), Module1::kShowTelemetryWindow);
    addItem(window, QStringLiteral("WindowVideo"), Module1::kShowVideoWindow);
    addItem(window, QStringLiteral("WindowSticks"), Module1::kShowSticksWindow);
    addItem(window, QStringLiteral("WindowReview"), Module1::kShowReviewWindow);
    addSeparator(window, QStringLiteral("WindowSeparator0"));
    // Switches kept between runs: the room fence in flight, and whether the
    // check before takeoff may keep a takeoff from leaving.
    addItem(window, QStringLiteral("WindowFence"), Module1::kFence)->setCheckable(true);
    addItem(window, QStringLiteral("WindowEnforceChecks"), Module1::kEnforceChecks)->setCheckable(true);
    addSeparator(window, QStringLiteral("WindowSeparator1"));
    addLanguageMenu(window);

    // Sets every text recorded so far. The language submenu is not in mMenus, so it gets its font
    // separately.
    retranslate();
    for (const auto &menu : mMenus)
        preferJapaneseFont(menu.get());
    preferJapaneseFont(this->menu(QStringLiteral("LanguageMenu")));
}

MainMenuBar::~MainMenuBar() = default;

void MainMenuBar::addLanguageMenu(QMenu *window)
{
    // Each language in its own words, so that a reader of either finds
    // the way back; the submenu is owned by the Window menu.
    auto *languages = new QMenu(window);
    languages->setObjectName(QStringLiteral("LanguageMenu"));
    QAction *title = languages->menuAction();
    title->setObjectName(QStringLiteral("LanguageMenu"));
    window->addMenu(languages);
    // Recorded under "LanguageMenu", so menu("LanguageMenu") finds the submenu through its menu
    // action.
    mItems.insert(title->objectName(), title);
    mTexts.append({title, Module1::kLanguage});
    // A QActionGroup is exclusive by default, so checking one language unchecks the other.
    auto *group = new QActionGroup(languages);
    const std::pair<const char *, menus::Language> choices[] = {
        {"LanguageJapanese", menus::Language::Japanese},
        {"LanguageEnglish", menus::Language::English},
    };
    for (const auto &[name, language] : choices) {
        QAction *choice = addItem(languages, QString::fromLatin1(name),
                                  fixed(language == menus::Language::Japanese ? QStringLiteral("日本語")
                                                                              : QStringLiteral("English")));
        choice->setCheckable(true);
        choice->setChecked(language == mLanguage);
        group->addAction(choice);
        // The handler goes through setLanguage, so choosing a language from the menu also stores
        // it in the settings.
        bind(choice->objectName(), [this, language = language](int) {
            setLanguage(language);
            return true;
        });
    }
}

void MainMenuBar::setLanguage(menus::Language language)
{
    // The language is shown first and then kept in the settings. useKeptLanguage only shows the
    // kept language and writes nothing.
    showLanguage(language);
    menus::keepLanguage(*dialogs::settings(), language);
}

void MainMenuBar::useKeptLanguage()
{
    showLanguage(menus::keptLanguage(*dialogs::settings()));
}

void MainMenuBar::showLanguage(menus::Language language)
{
    // English is loaded only until one load succeeds. If loading fails, the translator is removed,
    // so the source texts stay shown.
    if (language == menus::Language::English && !mEnglishLoaded)
        mEnglishLoaded = menus::loadEnglish(mEnglish);
    if (language == menus::Language::English && mEnglishLoaded)
        QCoreApplication::installTranslator(&mEnglish);
    else
        QCoreApplication::removeTranslator(&mEnglish);
    mLanguage = language;
    // The check is set here as well, so the menu matches when the language comes from
    // useKeptLanguage rather than from a click.
    item(language == menus::Language::English ? QStringLiteral("LanguageEnglish")
                                              : QStringLiteral("LanguageJapanese"))
        ->setChecked(true);
    retranslate();
}

void MainMenuBar::retranslate()
{
    for (const auto &[action, text] : std::as_const(mTexts))
        action->setText(shown(text()));
}

QMenu *MainMenuBar::addMenu(const QString &name, const Text &text)
{
    // The menu has no Qt parent; mMenus owns it. Its action shares its name, so both item(name)
    // and menu(name) find it.
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    QMenu *raw = menu.get();
    mMenus.push_back(std::move(menu));
    mItems.insert(name, raw->menuAction());
    mTexts.append({raw->menuAction(), text});
    return raw;
}

QAction *MainMenuBar::addItem(QMenu *menu, const QString &name, const Text &text,
                              const QString &shortcut, int index)
{
    // The action is parented to its menu and deleted with it. A negative index stores no "index"
    // property.
    auto *action = new QAction(menu);
    action->setObjectName(name);
    if (index >= 0)
        action->setProperty("index", index);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
    menu->addAction(action);
    mItems.insert(name, action);
    mTexts.append({action, text});
    // Only the name is captured, so the handler is looked up at trigger time and rebinding takes
    // effect without reconnecting.
    connect(action, &QAction::triggered, this, [this, name] { choose(name); });
    return action;
}

QAction *MainMenuBar::addSeparator(QMenu *menu, const QString &name)
{
    // Recorded in mItems but not in mTexts, since a separator has no text to translate.
    QAction *separator = menu->addSeparator();
    separator->setObjectName(name);
    mItems.insert(name, separator);
    return separator;
}

void MainMenuBar::addEditItem(QMenu *menu, const QString &name, const Text &text, int edit,
                              const QString &shortcut)
{
    auto *action = new QAction(menu);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
    menu->addAction(action);
    mItems.insert(name, action);
    mTexts.append({action, text});
    // Edit items never call choose, so binding a handler to their names does not change what they
    // do.
    connect(action, &QAction::triggered, this, [edit] { editFocused(Edit(edit)); });
}

QAction *MainMenuBar::item(const QString &name) const
{
    // An unknown name gives nullptr, so names must match those added in the constructor.
    return mItems.value(name, nullptr);
}

QMenu *MainMenuBar::menu(const QString &name) const
{
    const QAction *action = item(name);
    // A plain item gives nullptr because its action has no menu.
    return action ? action->menu() : nullptr;
}

QList<QMenu *> MainMenuBar::menus() const
{
    QList<QMenu *> list;
    for (const auto &menu : mMenus)
        list << menu.get();
    return list;
}

void MainMenuBar::attachTo(QMenuBar *bar) const
{
    // A widget holds each action once: adding a menu again moves it to the
    // end, so the order stays File, Edit, Window.
    for (const auto &menu : mMenus)
        bar->addMenu(menu.get());
    // The bar draws the menus' titles.
    preferJapaneseFont(bar);
}

void MainMenuBar::reachFrom(QWidget &window) const
{
    // Adding the action to the window lets its Ctrl+O shortcut work while that window is active.
    window.addAction(item(QStringLiteral("RecOpen")));
}

void MainMenuBar::bind(const QString &name, Handler handler)
{
    mHandlers.insert(name, std::move(handler));
}

void MainMenuBar::addRecentFlights(QMenu *file)
{
    // Parented to the File menu. Its text is set now and also recorded, so retranslate keeps it
    // current.
    auto *recent = new QMenu(Module1::kRecentFlights(), file);
    mTexts.append({recent->menuAction(), Module1::kRecentFlights});
    recent->setObjectName(QStringLiteral("FileRecentFlights"));
    recent->menuAction()->setObjectName(QStringLiteral("FileRecentFlights"));
    file->addMenu(recent);
    mItems.insert(QStringLiteral("FileRecentFlights"), recent->menuAction());
    // Refilled just before each showing, so the list reflects the flights at that moment.
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentFlights(recent); });
}

void MainMenuBar::fillRecentFlights(QMenu *menu)
{
    // Removes the previous showing's entries.
    menu->clear();
    const QStringList flights = mRecentFlights ? mRecentFlights() : QStringList();
    for (qsizetype i = 0; i < flights.size(); ++i) {
        // Shows the file name without its folder and last extension; for example,
        // "/a/morning.flight.txt" shows "morning.flight".
        QAction *action = menu->addAction(QFileInfo(flights[i]).completeBaseName());
        action->setObjectName(QStringLiteral("FileRecentFlight"));
        action->setProperty("index", int(i));
        action->setToolTip(QDir::toNativeSeparators(flights[i]));
        // Every entry shares the one handler name, and the entry's position tells the handler
        // which flight was chosen.
        connect(action, &QAction::triggered, this,
                [this, i] { choose(QStringLiteral("FileRecentFlight"), int(i)); });
    }
    // An empty list, or no provider set, shows a disabled placeholder instead.
    if (flights.isEmpty())
        menu->addAction(Module1::kNoRecentFlights())->setEnabled(false);
}

void MainMenuBar::setRecentFlights(std::function<QStringList()> flights)
{
    // Called on each showing of the Recent Flights submenu.
    mRecentFlights = std::move(flights);
}

bool MainMenuBar::choose(const QString &name, int index)
{
    // A missing or empty handler runs nothing and returns false.
    const auto found = mHandlers.constFind(name);
    if (found == mHandlers.cend() || !*found)
        return false;
    // A copy: the handler may bind again while it runs.
    const Handler handler = *found;
    return handler(index);
}

bool MainMenuBar::choose(const QString &name)
{
    const auto found = mHandlers.constFind(name);
    if (found == mHandlers.cend() || !*found)
        return false;
    const QAction *action = item(name);
    // The index comes from the item's "index" property; for example, RecOpen passes 0. It is also
    // 0 when the item has no such property or the name names no item.
    const int index = action ? action->property("index").toInt() : 0;
    // A copy: the handler may bind again while it runs.
    const Handler handler = *found;
    return handler(index);
}
