// The menu bar: its menus, items, texts in Japanese and in English,
// shortcuts and separators, the language kept between runs, which window
// answers which shortcut, the Window menu, the Edit commands, the quit
// item, and the localized texts' fallback to their defaults.

#include "Fixture.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "app/Module1.h"
#include "link/SafetyRules.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// The text as the menu shows it: "&&" is a literal "&", a single "&" only
// marks the access key.
QString shownText(const QAction *action)
{
    QString out;
    const QString t = action->text();
    // Walks the raw text and drops each "&" that has a character after it, keeping that character:
    // "Record && Play" gives "Record & Play", "&Open" gives "Open". An "&" at the very end is kept
    // as it stands.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'&' && i + 1 < t.size())
            ++i;
        out += t[i];
    }
    return out;
}

// Items are looked up by their object names, the same names items() checks for each menu.
QAction *item(const char *name)
{
    return MainMenuBar::instance().item(QString::fromLatin1(name));
}

// Shows the window through the program's own App::Show, then waits for it to become the active
// window. The result is false if it never does, so callers wrap it in QVERIFY.
bool activate(QWidget &window)
{
    App::Show(window);
    return QTest::qWaitForWindowActive(&window);
}

// Counts the file dialogs that a shortcut or an item opens; each is
// cancelled.
struct DialogCount {
    // How many times each hook was asked for a dialog.
    int opens = 0;
    int saves = 0;
    // Both hooks capture this object, so it must stay alive as long as they are installed.
    DialogCount()
    {
        dialogs::setOpenDialog([this](QWidget *, const FileType &, const QString &) {
            ++opens;
            return QString();
        });
        dialogs::setSaveDialog([this](QWidget *, const FileType &, const QString &) {
            ++saves;
            return QString();
        });
    }
    // Clears both hooks with empty functions, so that later tests no longer count into an object
    // that is gone.
    ~DialogCount()
    {
        dialogs::setOpenDialog({});
        dialogs::setSaveDialog({});
    }
};

// Knows one key of the localized texts.
class OneTranslation : public QTranslator {
public:
    // key is the one source text it answers; text is what it answers with.
    QString key, text;
    // Answers only in the "Module1" context and only for key. Every other text gets an empty
    // QString, which Qt takes as no translation, so that text keeps its default.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QLatin1String(context) == QLatin1String("Module1") && key == QLatin1String(sourceText)
                   ? text
                   : QString();
    }
    // Says it is not empty although nothing was loaded into it: all its answers come from
    // translate().
    bool isEmpty() const override { return false; }
};

// One localized text: its key, which is also its row name and its source text; the function that
// reads its current text; and the text expected while no translation is installed.
struct Localized {
    const char *key;
    QString (*read)();
    const char *defaultText;
};
// Twelve texts, in the order of the rows. Each row's translation is checked against the next
// entry, so the order only decides which neighbour that is.
const Localized kLocalized[] = {
    {"Module1.kWindow", Module1::kWindow, "Window"},
    {"Module1.kShowRecordPlayWindow", Module1::kShowRecordPlayWindow, "Record & Play Window"},
    {"Module1.kShowControllerWindow", Module1::kShowControllerWindow, "Controller window"},
    {"Module1.kShowFlightPathWindow", Module1::kShowFlightPathWindow, "Flight Path"},
    {"Module1.kShowTelemetryWindow", Module1::kShowTelemetryWindow, "Telemetry"},
    {"Module1.kShowVideoWindow", Module1::kShowVideoWindow, "Video"},
    {"Module1.kRecSave", Module1::kRecSave, "Save..."},
    {"Module1.kRecOpen", Module1::kRecOpen, "Open..."},
    {"Module1.kExportPython", Module1::kExportPython, "Export as Python..."},
    {"Module1.kLanguage", Module1::kLanguage, "Language"},
    {"Module1.kFence", Module1::kFence, "Fence"},
    {"Module1.kEnforceChecks", Module1::kEnforceChecks, "Enforce checks"},
};
// Used to wrap the index of the neighbour back to the first entry.
constexpr int kLocalizedCount = int(std::size(kLocalized));

// Shows the menus in a language without keeping it anywhere: the
// settings it reads are a file of its own; then the settings file is
// `settingsFile` again (empty: none set).
void showWithoutKeeping(menus::Language language, const QString &settingsFile = QString())
{
    // The folder and its file are removed when this function returns, so the language written here
    // is read only during the call.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("settings.ini"));
    {
        // The inner scope destroys this QSettings before the menus read the file, so the value is
        // written out by then.
        QSettings settings(file, QSettings::IniFormat);
        menus::keepLanguage(settings, language);
    }
    // The file must be the settings file while useKeptLanguage() reads, which is why it is set
    // before that call and reset only after it.
    dialogs::setSettingsFile(file);
    MainMenuBar::instance().useKeptLanguage();
    // Resetting keeps later tests from reading the removed file. An empty name means no settings
    // file is set.
    dialogs::setSettingsFile(settingsFile);
}

// The bar's menu titles as the user sees them, in bar order.
QStringList barTitles(QMenuBar *bar)
{
    QStringList titles;
    for (QAction *menu : bar->actions())
        titles << shownText(menu);
    return titles;
}

} // namespace

class TestMenus : public QObject {
    Q_OBJECT
private slots:
    // Binds the menu items to their handlers once for every test. bindingTwiceRunsOnce binds them
    // again.
    void initTestCase() { App::AddMenuHandlers(); }
    // Japanese, as at a first start, whatever a test left.
    void cleanup() { showWithoutKeeping(menus::Language::Japanese); }

    void menuBarOfTheRecordWindow()
    {
        WindowFixture f;
        // The third title reads "Window" even while the language is Japanese.
        QCOMPARE(barTitles(f.rec.menuBar()), (QStringList{"ファイル", "編集", "Window"}));
        QCOMPARE(MainMenuBar::instance().language(), menus::Language::Japanese);
        QStringList names;
        for (QAction *menu : f.rec.menuBar()->actions())
            names << menu->objectName();
        QCOMPARE(names, (QStringList{"FileMenu", "EditMenu", "kWindowMenu"}));
        // The controller window shows no menu bar.
        QVERIFY(f.cnt.findChildren<QMenuBar *>().isEmpty());
    }

    // One row per menu, with its texts in Japanese (as the menus were
    // written, shown at first) and in English; "-" is a separator, ""
    // no shortcut.
    void items_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("japanese");
        QTest::addColumn<QStringList>("english");
        QTest::addColumn<QStringList>("shortcuts");
        // The lists are index-aligned: position n in each describes the menu's n-th action,
        // separators included, which have object names of their own.
        QTest::newRow("File") << "FileMenu"
                              << QStringList{"RecOpen", "FileRecentFlights", "UntitledSeparator", "FileRecSave",
                                             "FileExportPython", "UntitledSeparator0", "FileQuit"}
                              << QStringList{"Open...", "Recent Flights", "-", "Save...", "Export as Python...", "-", "終了"}
                              << QStringList{"Open...", "Recent Flights", "-", "Save...", "Export as Python...", "-", "Exit"}
                              << QStringList{"Ctrl+O", "", "", "Ctrl+S", "", "", ""};
        QTest::newRow("Edit") << "EditMenu"
                              << QStringList{"EditUndo", "EditSeparator1", "EditCut", "EditCopy",
                                             "EditPaste", "EditClear", "EditSeparator2", "EditSelectAll"}
                              << QStringList{"取り消す", "-", "カット", "コピー", "貼り付け", "削除", "-",
                                             "すべてを選択"}
                              << QStringList{"Undo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select All"}
                              << QStringList{"Ctrl+Z", "", "Ctrl+X", "Ctrl+C", "Ctrl+V", "", "", "Ctrl+A"};
        // The Window menu's texts are the same in both languages. Its last entry is the Language
        // submenu's action.
        const QStringList windowTexts{"Controller window", "Record & Play Window", "Flight Path", "Telemetry",
                                      "Video", "Sticks", "Flight Review", "-", "Fence", "Enforce checks", "-",
                                      "Language"};
        // Twelve items, none with a shortcut.
        QTest::newRow("Window") << "kWindowMenu"
                                << QStringList{"WindowControll", "WindowShowRecordAndPlayWindow",
                                               "WindowFlightPath", "WindowTelemetry", "WindowVideo", "WindowSticks",
                                               "WindowReview", "WindowSeparator0", "WindowFence", "WindowEnforceChecks",
                                               "WindowSeparator1", "LanguageMenu"}
                                << windowTexts << windowTexts << QStringList(12, QString());
        // Each language in its own words, in either.
        QTest::newRow("Window > Language") << "LanguageMenu"
                                           << QStringList{"LanguageJapanese", "LanguageEnglish"}
                                           << QStringList{"日本語", "English"} << QStringList{"日本語", "English"}
                                           << QStringList{"", ""};
    }
    void items()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, names);
        QFETCH(QStringList, japanese);
        QFETCH(QStringList, english);
        QFETCH(QStringList, shortcuts);
        WindowFixture f;
        QMenu *m = MainMenuBar::instance().menu(menu);
        QVERIFY(m);
        // Reads the texts at each call, so calling it after switching language shows what the menu
        // shows now.
        const auto texts = [m] {
            QStringList shown;
            for (QAction *a : m->actions())
                shown << (a->isSeparator() ? QStringLiteral("-") : shownText(a));
            return shown;
        };
        QStringList gotNames, gotShortcuts;
        // Every action, separators included, must be visible and must be the very action that
        // item() finds under its object name.
        for (QAction *a : m->actions()) {
            gotNames << a->objectName();
            gotShortcuts << a->shortcut().toString(QKeySequence::PortableText);
            QVERIFY(a->isVisible());
            QCOMPARE(MainMenuBar::instance().item(a->objectName()), a);
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotShortcuts, shortcuts);
        QCOMPARE(texts(), japanese);
        // Chosen as a user does, and shown at once.
        MainMenuBar::instance().item(QStringLiteral("LanguageEnglish"))->trigger();
        QCOMPARE(texts(), english);
        MainMenuBar::instance().item(QStringLiteral("LanguageJapanese"))->trigger();
        QCOMPARE(texts(), japanese);
    }

    // The menus' titles in the bar, and which language is ticked.
    void barInBothLanguages()
    {
        WindowFixture f;
        QAction *japanese = item("LanguageJapanese");
        QAction *english = item("LanguageEnglish");
        // At the start Japanese alone is ticked: it is the first start's language and what
        // cleanup() leaves.
        QVERIFY(japanese->isChecked() && !english->isChecked());
        english->trigger();
        QCOMPARE(barTitles(f.rec.menuBar()), (QStringList{"File", "Edit", "Window"}));
        QVERIFY(!japanese->isChecked() && english->isChecked());
        japanese->trigger();
        QCOMPARE(barTitles(f.rec.menuBar()), (QStringList{"ファイル", "編集", "Window"}));
        QVERIFY(japanese->isChecked() && !english->isChecked());
    }

    // The choice is kept in the settings; the program, starting, shows the
    // language they keep (useKeptLanguage(), as runFlitbench() calls it).
    void languageKeptBetweenRuns()
    {
        WindowFixture f;
        // Opens the fixture's settings file afresh on each call, so it sees what the menus wrote
        // last.
        const auto kept = [&f] { return QSettings(f.settingsFile(), QSettings::IniFormat).value("MenuLanguage"); };
        QVERIFY(!kept().isValid());   // a first start: Japanese, nothing kept
        MainMenuBar::instance().useKeptLanguage();
        QCOMPARE(MainMenuBar::instance().language(), menus::Language::Japanese);

        item("LanguageEnglish")->trigger();
        QCOMPARE(kept(), QVariant("en"));
        // The next run starts in Japanese until it reads the settings.
        showWithoutKeeping(menus::Language::Japanese, f.settingsFile());
        QCOMPARE(shownText(item("FileQuit")), QStringLiteral("終了"));
        MainMenuBar::instance().useKeptLanguage();
        QCOMPARE(MainMenuBar::instance().language(), menus::Language::English);
        QCOMPARE(shownText(item("FileQuit")), QStringLiteral("Exit"));
        QVERIFY(item("LanguageEnglish")->isChecked());

        item("LanguageJapanese")->trigger();
        QCOMPARE(kept(), QVariant("ja"));
        // Shows English without keeping it, so the Japanese seen next can only have come from the
        // kept "ja".
        showWithoutKeeping(menus::Language::English, f.settingsFile());
        MainMenuBar::instance().useKeptLanguage();
        QCOMPARE(shownText(item("FileQuit")), QStringLiteral("終了"));
    }

    // A value this program does not know is the first start's Japanese.
    void keptLanguage_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("english");
        QTest::newRow("nothing kept") << QVariant() << false;
        QTest::newRow("ja") << QVariant("ja") << false;
        QTest::newRow("en") << QVariant("en") << true;
        QTest::newRow("another language") << QVariant("fr") << false;
        // An integer is no language name and falls back to Japanese.
        QTest::newRow("not a text") << QVariant(3) << false;
    }
    void keptLanguage()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, english);
        QTemporaryDir folder;
        QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        // The "nothing kept" row writes no key at all.
        if (value.isValid())
            settings.setValue(QLatin1String(menus::kLanguageKey), value);
        QCOMPARE(menus::keptLanguage(settings), english ? menus::Language::English : menus::Language::Japanese);
    }

    // The menus' own family keeps Latin text; Windows' Japanese UI fonts
    // follow where installed.
    void menuFamilies_data()
    {
        // menuFamilies takes the current family and a test of whether a family is installed. An
        // empty result means the font is left as it is.
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("families");
        QTest::newRow("neither installed: the font stays")
            << QStringList{"Segoe UI", "Microsoft YaHei UI", "SimSun"} << QStringList{};
        // Family names must match in full: "Yu Gothic" is not "Yu Gothic UI".
        QTest::newRow("only names alike: the font stays")
            << QStringList{"Yu Gothic", "Meiryo", "MS UI Gothic"} << QStringList{};
        QTest::newRow("Yu Gothic UI") << QStringList{"Yu Gothic UI"}
                                      << QStringList{"Segoe UI", "Yu Gothic UI"};
        QTest::newRow("Meiryo UI") << QStringList{"Meiryo UI"} << QStringList{"Segoe UI", "Meiryo UI"};
        // Yu Gothic UI comes before Meiryo UI whatever order the installed list has.
        QTest::newRow("both: Yu Gothic UI first")
            << QStringList{"Meiryo UI", "Yu Gothic UI"}
            << QStringList{"Segoe UI", "Yu Gothic UI", "Meiryo UI"};
    }
    void menuFamilies()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, families);
        // The lambda answers from the row's list, so the result does not depend on the fonts of
        // the machine that runs the test.
        QCOMPARE(MainMenuBar::menuFamilies(QStringLiteral("Segoe UI"),
                                           [&](const QString &f) { return installed.contains(f); }),
                 families);
    }

    // The menus and the bar that shows their titles, with the fonts this
    // system has; without a Japanese UI font their font is left alone.
    void menusUseTheInstalledFamilies()
    {
        WindowFixture f;
        QList<QWidget *> shown{f.rec.menuBar()};
        for (QMenu *menu : MainMenuBar::instance().menus())
            shown << menu;
        // The Language submenu is checked as well.
        shown << MainMenuBar::instance().menu(QStringLiteral("LanguageMenu"));
        for (QWidget *w : shown) {
            // The expected families are computed per widget from its default font and the fonts
            // this system really has.
            const QStringList families =
                MainMenuBar::menuFamilies(QApplication::font(w).family(), [](const QString &family) {
                    return QFontDatabase::hasFamily(family);
                });
            if (families.isEmpty()) {
                // Without any Japanese UI font, no font may have been set on the widget
                // explicitly.
                QVERIFY2(!w->testAttribute(Qt::WA_SetFont), qPrintable(w->objectName()));
            } else {
                QCOMPARE(w->font().families(), families);
            }
        }
    }

    void indexAndQuitRole()
    {
        // Both the open and the save item carry index 0; the quit item carries no index at all.
        QCOMPARE(item("RecOpen")->property("index"), QVariant(0));
        QCOMPARE(item("FileRecSave")->property("index"), QVariant(0));
        QVERIFY(!item("FileQuit")->property("index").isValid());
        // QuitRole lets Qt place the item where the platform puts its quit command.
        QCOMPARE(item("FileQuit")->menuRole(), QAction::QuitRole);
    }

    // Either Window item brings its window to the front and moves nothing.
    void windowItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("controller");
        QTest::addColumn<bool>("alreadyInFront");
        QTest::newRow("controller from behind") << "WindowControll" << true << false;
        QTest::newRow("controller already in front") << "WindowControll" << true << true;
        QTest::newRow("record & play from behind") << "WindowShowRecordAndPlayWindow" << false << false;
        QTest::newRow("record & play already in front") << "WindowShowRecordAndPlayWindow" << false << true;
    }
    void windowItems()
    {
        QFETCH(QString, name);
        QFETCH(bool, controller);
        QFETCH(bool, alreadyInFront);
        WindowFixture f;
        App::Event_Open();
        QWidget &target = controller ? static_cast<QWidget &>(f.cnt) : f.rec;
        QWidget &other = controller ? static_cast<QWidget &>(f.rec) : f.cnt;
        // Puts the other window in front first, unless the row has the target there already.
        QVERIFY(activate(alreadyInFront ? target : other));
        // Recorded so that the item can be shown to move neither window.
        const QPoint targetAt = target.pos(), otherAt = other.pos();
        MainMenuBar::instance().item(name)->trigger();
        QVERIFY(QTest::qWaitForWindowActive(&target));
        QCOMPARE(QApplication::activeWindow(), &target);
        QVERIFY(target.isVisible() && other.isVisible());
        QCOMPARE(target.pos(), targetAt);
        QCOMPARE(other.pos(), otherAt);
    }

    // Ctrl+O opens from either window; Ctrl+S saves only from the Record &
    // Play window.
    void shortcuts_data()
    {
        QTest::addColumn<bool>("controller");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("saves");
        QTest::newRow("Ctrl+O in record & play") << false << int(Qt::Key_O) << 1 << 0;
        QTest::newRow("Ctrl+O in controller") << true << int(Qt::Key_O) << 1 << 0;
        QTest::newRow("Ctrl+S in record & play") << false << int(Qt::Key_S) << 0 << 1;
        QTest::newRow("Ctrl+S in controller") << true << int(Qt::Key_S) << 0 << 0;
    }
    void shortcuts()
    {
        QFETCH(bool, controller);
        QFETCH(int, key);
        QFETCH(int, opens);
        QFETCH(int, saves);
        WindowFixture f;
        DialogCount count;
        QWidget &window = controller ? static_cast<QWidget &>(f.cnt) : f.rec;
        QVERIFY(activate(window));
        // Sends the key to the focused widget, or to the window if nothing has focus. The check
        // after it makes sure the key lands inside the window the row names.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QCOMPARE(target->window(), &window);
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(count.opens, opens);
        QCOMPARE(count.saves, saves);
    }

    // Binding again replaces the binding: one choice, one handler run.
    void bindingTwiceRunsOnce()
    {
        WindowFixture f;
        DialogCount count;
        // Both the program's bindings and the Record & Play window's are made once more on top of
        // those from initTestCase.
        App::AddMenuHandlers();
        f.rec.AddMenuHandlers(MainMenuBar::instance());
        item("RecOpen")->trigger();
        item("FileRecSave")->trigger();
        QCOMPARE(count.opens, 1);
        QCOMPARE(count.saves, 1);
        // Binding again adds no menu: the bar still has its three.
        QCOMPARE(f.rec.menuBar()->actions().size(), 3);
    }

    // The Edit items act on the focused text control. A selection is
    // "start,length"; the clipboard holds "clip" before the item runs.
    void editItems_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("clipboard");
        // Undo takes back the typed "hello world" and leaves the control empty.
        QTest::newRow("area undo") << "area" << "EditUndo" << "" << "" << "" << "clip";
        // "0,5" selects "hello"; cutting leaves " world" and puts "hello" on the clipboard.
        QTest::newRow("area cut") << "area" << "EditCut" << "0,5" << " world" << "" << "hello";
        QTest::newRow("area copy") << "area" << "EditCopy" << "6,5" << "hello world" << "world" << "world";
        QTest::newRow("area paste") << "area" << "EditPaste" << "0,5" << "clip world" << "" << "clip";
        QTest::newRow("area delete") << "area" << "EditClear" << "0,6" << "world" << "" << "clip";
        QTest::newRow("area delete without selection") << "area" << "EditClear" << "" << "hello world" << "" << "clip";
        QTest::newRow("area select all") << "area" << "EditSelectAll" << "" << "hello world" << "hello world" << "clip";
        QTest::newRow("field cut") << "field" << "EditCut" << "6,5" << "hello " << "" << "world";
        // "5,6" selects " world", the space included, so "hello" is left.
        QTest::newRow("field delete") << "field" << "EditClear" << "5,6" << "hello" << "" << "clip";
        QTest::newRow("field delete without selection") << "field" << "EditClear" << "" << "hello world" << "" << "clip";
        QTest::newRow("field undo") << "field" << "EditUndo" << "" << "" << "" << "clip";
        // "0,11" selects all eleven characters, which the pasted "clip" replaces.
        QTest::newRow("combo paste") << "combo" << "EditPaste" << "0,11" << "clip" << "" << "clip";
        QTest::newRow("combo select all") << "combo" << "EditSelectAll" << "" << "hello world" << "hello world" << "clip";
    }
    void editItems()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, selection);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(QString, clipboard);
        WindowFixture f;
        // area is the Record & Play window's first text area, field the controller's command
        // field, and combo the controller's dTa, which is edited through its line edit.
        QWidget *widget = control == QLatin1String("area")    ? static_cast<QWidget *>(f.rec.MjEF[0])
                          : control == QLatin1String("field") ? static_cast<QWidget *>(f.cnt.CmdEF)
                                                              : static_cast<QWidget *>(f.cnt.dTa);
        QVERIFY(activate(*widget->window()));
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        // A combo's text is typed into and selected in its line edit, so the checks read that line
        // edit too.
        QLineEdit *field = control == QLatin1String("combo") ? f.cnt.dTa->lineEdit() : f.cnt.CmdEF;
        QPlainTextEdit *area = f.rec.MjEF[0];
        // Typed, so that undo has something to undo.
        if (control == QLatin1String("area")) {
            area->clear();
            QTest::keyClicks(area, QStringLiteral("hello world"));
        } else {
            field->clear();
            QTest::keyClicks(field, QStringLiteral("hello world"));
        }
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        // An empty selection gives empty sections, which toInt() makes 0: start 0, length 0. "6,5"
        // gives start 6 and length 5, which selects "world".
        const int start = selection.section(u',', 0, 0).toInt();
        const int length = selection.section(u',', 1, 1).toInt();
        if (control == QLatin1String("area")) {
            // A length of 0 leaves the area with only its caret, at start.
            QTextCursor cursor = area->textCursor();
            cursor.setPosition(start);
            cursor.setPosition(start + length, QTextCursor::KeepAnchor);
            area->setTextCursor(cursor);
        } else if (length > 0) {
            field->setSelection(start, length);
        } else {
            // Without a length, a field gets only its caret, at start.
            field->setCursorPosition(start);
        }
        MainMenuBar::instance().item(name)->trigger();
        if (control == QLatin1String("area")) {
            QCOMPARE(area->toPlainText(), text);
            QCOMPARE(area->textCursor().selectedText(), selected);
        } else {
            QCOMPARE(field->text(), text);
            QCOMPARE(field->selectedText(), selected);
        }
        // The clipboard stays "clip" unless the item cut or copied.
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }

    // Quitting closes the controller window, whose close handler lands the
    // drone and closes the Record & Play window.
    void quitClosesTheController()
    {
        WindowFixture f;
        App::Event_Open();
        QVERIFY(f.cnt.isVisible());
        item("FileQuit")->trigger();
        QVERIFY(!f.cnt.isVisible());
        QVERIFY(!f.rec.isVisible());
        // Unanswered, so sent again on the landing's schedule.
        const int copies = int(safety::kLandingCopyAtMs.size());
        // Nothing is dropped here, so every copy of the landing's schedule reaches the peer.
        QVERIFY(f.peer.waitFor(copies));
        QCOMPARE(f.peer.payloads(), QStringList(copies, "land"));
    }

    // Without translations every text is its default; a translation of one
    // key replaces that text only, and only while it is installed.
    void localizedTexts_data()
    {
        QTest::addColumn<int>("which");
        // One row per table entry, named by its key.
        for (int i = 0; i < kLocalizedCount; ++i)
            QTest::newRow(kLocalized[i].key) << i;
    }
    void localizedTexts()
    {
        QFETCH(int, which);
        const Localized &text = kLocalized[which];
        // The last entry's neighbour wraps to the first.
        const Localized &other = kLocalized[(which + 1) % kLocalizedCount];
        QCOMPARE(text.read(), QString::fromLatin1(text.defaultText));

        OneTranslation translation;
        translation.key = QString::fromLatin1(text.key);
        translation.text = QStringLiteral("übersetzt");
        QVERIFY(QCoreApplication::installTranslator(&translation));
        // The translation replaces the text of its own key...
        QCOMPARE(text.read(), translation.text);
        // ...and leaves the neighbouring key at its default.
        QCOMPARE(other.read(), QString::fromLatin1(other.defaultText));
        // Removed before the test ends, so later rows and tests see the defaults again.
        QCoreApplication::removeTranslator(&translation);
        QCOMPARE(text.read(), QString::fromLatin1(text.defaultText));
    }
};

QTEST_MAIN(TestMenus)
#include "test_menus.moc"
