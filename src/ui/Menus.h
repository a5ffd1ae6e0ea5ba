#pragma once
// What a window needs of the program's menus: to show them in its own menu
// bar, and to answer items by their names. The program hands its menu bar
// to the windows that show it when they are made.

#include <QString>

#include <functional>

class QMenuBar;

namespace ui {

class Menus {
public:
    // A menu handler: receives the item's index (0 for items without one)
    // and returns true when it handled the choice.
    using Handler = std::function<bool(int index)>;

    virtual ~Menus() = default;
    // Shows the menus in a window's menu bar; doing it again changes nothing.
    virtual void attachTo(QMenuBar *bar) const = 0;
    // Binds the handler to the item; binding again replaces the handler.
    virtual void bind(const QString &name, Handler handler) = 0;
};

} // namespace ui
