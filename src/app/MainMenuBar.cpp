#include "app/MainMenuBar.h"

#include "app/Module1.h"

#include <QAction>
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
#include <QTextCursor>
#include <QTextEdit>

namespace {

MainMenuBar *gInstance = nullptr;

// The standard editing commands of the Edit menu.
enum Edit : int { Undo, Cut, Copy, Paste, Clear, SelectAll };

void destroyInstance()
{
    // Runs at the start of the application object's destruction, while
    // widgets may still be deleted.
    delete gInstance;
    gInstance = nullptr;
}

// Qt reads a single "&" in an item's text as the mark of its access key;
// the texts are shown as they are.
QString shown(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QLatin1String("&&"));
}

template <typename TextArea>
void editArea(TextArea *area, Edit edit)
{
    switch (edit) {
    case Undo: area->undo(); break;
    case Cut: area->cut(); break;
    case Copy: area->copy(); break;
    case Paste: area->paste(); break;
    case Clear:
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
    if (families.isEmpty())
        return;
    font.setFamilies(families);
    widget->setFont(font);
}

} // namespace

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
    if (!gInstance) {
        gInstance = new MainMenuBar();
        qAddPostRoutine(destroyInstance);
    }
    return *gInstance;
}

MainMenuBar::MainMenuBar()
{
    QMenu *file = addMenu(QStringLiteral("FileMenu"), QStringLiteral("ファイル"));
    addItem(file, QStringLiteral("RecOpen"), Module1::kRecOpen(), QStringLiteral("Ctrl+O"), 0);
    addRecentFlights(file);
    addSeparator(file, QStringLiteral("UntitledSeparator"));
    addItem(file, QStringLiteral("FileRecSave"), Module1::kRecSave(), QStringLiteral("Ctrl+S"), 0);
    addSeparator(file, QStringLiteral("UntitledSeparator0"));
    QAction *quit = addItem(file, QStringLiteral("FileQuit"), QStringLiteral("終了"));
    quit->setMenuRole(QAction::QuitRole);
    // Without the program's own handler (App binds one that closes the
    // controller window, which lands the drone first), quitting quits.
    bind(QStringLiteral("FileQuit"), [](int) {
        QCoreApplication::quit();
        return true;
    });

    QMenu *edit = addMenu(QStringLiteral("EditMenu"), QStringLiteral("編集"));
    addEditItem(edit, QStringLiteral("EditUndo"), QStringLiteral("取り消す"), Undo,
                QStringLiteral("Ctrl+Z"));
    addSeparator(edit, QStringLiteral("EditSeparator1"));
    addEditItem(edit, QStringLiteral("EditCut"), QStringLiteral("カット"), Cut,
                QStringLiteral("Ctrl+X"));
    addEditItem(edit, QStringLiteral("EditCopy"), QStringLiteral("コピー"), Copy,
                QStringLiteral("Ctrl+C"));
    addEditItem(edit, QStringLiteral("EditPaste"), QStringLiteral("貼り付け"), Paste,
                QStringLiteral("Ctrl+V"));
    addEditItem(edit, QStringLiteral("EditClear"), QStringLiteral("削除"), Clear);
    addSeparator(edit, QStringLiteral("EditSeparator2"));
    addEditItem(edit, QStringLiteral("EditSelectAll"), QStringLiteral("すべてを選択"),
                SelectAll, QStringLiteral("Ctrl+A"));

    QMenu *window = addMenu(QStringLiteral("kWindowMenu"), Module1::kWindow());
    addItem(window, QStringLiteral("WindowControll"), Module1::kShowControllerWindow());
    addItem(window, QStringLiteral("WindowShowRecordAndPlayWindow"),
            Module1::kShowRecordPlayWindow());
    addItem(window, QStringLiteral("WindowFlightPath"), Module1::kShowFlightPathWindow());
    addItem(window, QStringLiteral("WindowTelemetry"), Module1::kShowTelemetryWindow());
    addItem(window, QStringLiteral("WindowReview"), Module1::kShowReviewWindow());
    addItem(window, QStringLiteral("WindowVideo"), Module1::kShowVideoWindow());
    addItem(window, QStringLiteral("WindowSticks"), Module1::kShowSticksWindow());

    for (const auto &menu : mMenus)
        preferJapaneseFont(menu.get());
}

MainMenuBar::~MainMenuBar() = default;

QMenu *MainMenuBar::addMenu(const QString &name, const QString &text)
{
    auto menu = std::make_unique<QMenu>(shown(text));
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    QMenu *raw = menu.get();
    mMenus.push_back(std::move(menu));
    mItems.insert(name, raw->menuAction());
    return raw;
}

QAction *MainMenuBar::addItem(QMenu *menu, const QString &name, const QString &text,
                              const QString &shortcut, int index)
{
    auto *action = new QAction(shown(text), menu);
    action->setObjectName(name);
    if (index >= 0)
        action->setProperty("index", index);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
    menu->addAction(action);
    mItems.insert(name, action);
    connect(action, &QAction::triggered, this, [this, name] { choose(name); });
    return action;
}

QAction *MainMenuBar::addSeparator(QMenu *menu, const QString &name)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(name);
    mItems.insert(name, separator);
    return separator;
}

void MainMenuBar::addEditItem(QMenu *menu, const QString &name, const QString &text, int edit,
                              const QString &shortcut)
{
    auto *action = new QAction(text, menu);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
    menu->addAction(action);
    mItems.insert(name, action);
    connect(action, &QAction::triggered, this, [edit] { editFocused(Edit(edit)); });
}

QAction *MainMenuBar::item(const QString &name) const
{
    return mItems.value(name, nullptr);
}

QMenu *MainMenuBar::menu(const QString &name) const
{
    for (const auto &menu : mMenus)
        if (menu->objectName() == name)
            return menu.get();
    return nullptr;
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
    window.addAction(item(QStringLiteral("RecOpen")));
}

void MainMenuBar::bind(const QString &name, Handler handler)
{
    mHandlers.insert(name, std::move(handler));
}

void MainMenuBar::addRecentFlights(QMenu *file)
{
    auto *recent = new QMenu(Module1::kRecentFlights(), file);
    recent->setObjectName(QStringLiteral("FileRecentFlights"));
    recent->menuAction()->setObjectName(QStringLiteral("FileRecentFlights"));
    file->addMenu(recent);
    mItems.insert(QStringLiteral("FileRecentFlights"), recent->menuAction());
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentFlights(recent); });
}

void MainMenuBar::fillRecentFlights(QMenu *menu)
{
    menu->clear();
    const QStringList flights = mRecentFlights ? mRecentFlights() : QStringList();
    for (qsizetype i = 0; i < flights.size(); ++i) {
        QAction *action = menu->addAction(QFileInfo(flights[i]).completeBaseName());
        action->setObjectName(QStringLiteral("FileRecentFlight"));
        action->setProperty("index", int(i));
        action->setToolTip(QDir::toNativeSeparators(flights[i]));
        connect(action, &QAction::triggered, this,
                [this, i] { choose(QStringLiteral("FileRecentFlight"), int(i)); });
    }
    if (flights.isEmpty())
        menu->addAction(Module1::kNoRecentFlights())->setEnabled(false);
}

void MainMenuBar::setRecentFlights(std::function<QStringList()> flights)
{
    mRecentFlights = std::move(flights);
}

bool MainMenuBar::choose(const QString &name, int index)
{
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
    const int index = action ? action->property("index").toInt() : 0;
    // A copy: the handler may bind again while it runs.
    const Handler handler = *found;
    return handler(index);
}
