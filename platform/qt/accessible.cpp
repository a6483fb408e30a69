// SPDX-License-Identifier: MIT
#include "combobox.h"
#include "peers.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace {

// Qt's own interface for an editable list names it by its text on Linux, where a label's
// relation is meant to name it; the window has no labels, so a list carries its own name and
// keeps its text as its value.
class TAccessibleList : public QAccessibleWidget {
public:
    explicit TAccessibleList(TQtComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    int childCount() const override { return 2; }

    QAccessibleInterface* child(int index) const override {
        switch (index) {
        case 0:
            return QAccessible::queryAccessibleInterface(Box()->view());
        case 1:
            return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        default:
            return nullptr;
        }
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child->object() == Box()->view())
            return 0;
        if (child->object() == Box()->lineEdit())
            return 1;
        return -1;
    }

    // The box is its field's focus proxy: the field is where the screen reader's caret is.
    QAccessibleInterface* focusChild() const override { return child(1); }

    QString text(QAccessible::Text kind) const override {
        const QString value = Box()->lineEdit()->text();
        if (kind == QAccessible::Value)
            return value;
        if (kind == QAccessible::Name && Box()->accessibleName().isEmpty())
            return value;
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Box()->view()->isVisible();
        state.editable = true;
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (Box()->view()->isVisible())
            Box()->hidePopup();
        else
            Box()->showPopup();
    }

private:
    TQtComboBox* Box() const { return static_cast<TQtComboBox*>(widget()); }
};

QAccessibleInterface* Interface(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Qt names a plain window a filler; the program's window is a frame named by its caption.
    if (className == QLatin1String("TQtWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("TQtImage"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String("TQtComboBox"))
        return new TAccessibleList(static_cast<TQtComboBox*>(widget));
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    QAccessible::installFactory(&Interface);
}
