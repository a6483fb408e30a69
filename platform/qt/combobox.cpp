// SPDX-License-Identifier: MIT
#include "combobox.h"

#include "peers.h"
#include "platform/application.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>
#include <optional>

namespace {

// Whether a key press types its text, as it would into a line edit. Ctrl+Alt is AltGr on
// Windows keyboards.
bool TypesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers chord =
        event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (chord != Qt::NoModifier && chord != (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QChar first = text.front();
    return first.isPrint() || first.isHighSurrogate() || first.category() == QChar::Other_Format;
}

// The list's own keys; Ctrl with an arrow is left to the field, as in a line edit.
std::optional<TListKey> ListKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool alt = modifiers == Qt::AltModifier;
    if (modifiers != Qt::NoModifier && !alt)
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Up:
        return alt ? TListKey::AltUp : TListKey::Up;
    case Qt::Key_Down:
        return alt ? TListKey::AltDown : TListKey::Down;
    case Qt::Key_PageUp:
        return alt ? std::nullopt : std::optional(TListKey::PageUp);
    case Qt::Key_PageDown:
        return alt ? std::nullopt : std::optional(TListKey::PageDown);
    case Qt::Key_F4:
        return alt ? std::nullopt : std::optional(TListKey::F4);
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return alt ? std::nullopt : std::optional(TListKey::Enter);
    case Qt::Key_Escape:
        return alt ? std::nullopt : std::optional(TListKey::Escape);
    default:
        return std::nullopt;
    }
}

} // namespace

TQtComboBox::TQtComboBox(TComboBox& owner, QWidget* parent)
    : QComboBox(parent), TListDriver([&owner] { RunHandler(owner.OnChange, &owner); }),
      Owner(owner) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(VisibleItems);
    // The stock box selects the item that matches the text on Enter and on leaving the field;
    // here the selection changes only as the user picks or types.
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { Edited(); });
    // Raised by a click on an item only: the keys of the open list come to the driver first.
    connect(this, &QComboBox::activated, this, [this](int index) { Click(index); });
    // The open list takes the keyboard; its keys and the mouse over it are the driver's too.
    view()->installEventFilter(this);
    view()->window()->installEventFilter(this);
    connect(view(), &QAbstractItemView::entered, this,
            [this](const QModelIndex& index) { Hover(index.row()); });
}

void TQtComboBox::showPopup() {
    if (!Updating()) {
        // The box's own opening, a click on its arrow: the driver opens the list.
        Toggle();
        return;
    }
    // Qt's popup takes the focus, and the field its highlight with it, partly only once the
    // events of the opening are through; but typing into the open list replaces the
    // highlight, as with the list closed.
    const TListField field = Field();
    QComboBox::showPopup();
    SetField(field);
    QMetaObject::invokeMethod(
        this,
        [this, field] {
            if (Open() && Field().Text == field.Text)
                SetField(field);
        },
        Qt::QueuedConnection);
}

void TQtComboBox::hidePopup() {
    QComboBox::hidePopup();
    ClosedUp();
}

bool TQtComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::ShortcutOverride) {
        // Every key of the open list is the driver's, before Qt's popup or a shortcut has it.
        event->accept();
        return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Leaving the field closes the list, as a click elsewhere does.
            hidePopup();
            QCoreApplication::sendEvent(this, key);
        } else if (!Key(*key)) {
            QCoreApplication::sendEvent(lineEdit(), key);
        }
        key->accept();
        return true;
    }
    if (watched == view()->window() && event->type() == QEvent::Hide)
        ClosedUp(); // closed by a click elsewhere or the focus leaving
    return QComboBox::eventFilter(watched, event);
}

void TQtComboBox::keyPressEvent(QKeyEvent* event) {
    if (Key(*event)) {
        event->accept();
        return;
    }
    const std::optional<TListKey> key = ListKey(*event);
    if (key == TListKey::Enter || key == TListKey::Escape) {
        // Nothing to commit or cancel; the window may have a use for them.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool TQtComboBox::Key(QKeyEvent& event) {
    if (const std::optional<TListKey> key = ListKey(event))
        return TListDriver::Key(*key);
    if (event.key() == Qt::Key_Backspace &&
        !(event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        Backspace();
        return true;
    }
    if (TypesText(event)) {
        Type(event.text().toStdU16String());
        return true;
    }
    return false;
}

void TQtComboBox::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    if (event->replacementLength() != 0 ||
        (commit.isEmpty() && preedit.isEmpty() && !Composing())) {
        // Rewriting text around the caret, or only moving it: as in any line edit.
        QComboBox::inputMethodEvent(event);
        return;
    }
    event->accept();
    // The field shows the composition in place of the highlighted part; what the input method
    // commits is then typed into the field as it was, and a cancelled composition changes
    // nothing.
    if (!commit.isEmpty() || preedit.isEmpty()) {
        if (Composing()) {
            QInputMethodEvent none;
            QComboBox::inputMethodEvent(&none);
        }
        EndComposition(commit.toStdU16String());
    }
    if (preedit.isEmpty())
        return;
    BeginComposition();
    QInputMethodEvent composing(preedit, event->attributes());
    QComboBox::inputMethodEvent(&composing);
}

void TQtComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Coming to the field by keyboard or with its window highlights the text, so typing
    // replaces it; a click places the caret, and closing the list keeps the field as it was.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        lineEdit()->selectAll();
}

void TQtComboBox::wheelEvent(QWheelEvent* event) {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (!style()->styleHint(QStyle::SH_ComboBox_AllowWheelScrolling, &option, this) ||
        !Wheel(event->angleDelta().y())) {
        event->ignore();
        return;
    }
    event->accept();
}

void TQtComboBox::ShowItems(const std::vector<std::u16string>& items) {
    clear();
    for (const std::u16string& item : items)
        addItem(QString::fromStdU16String(item));
    setCurrentIndex(-1);
}

TListField TQtComboBox::Field() const {
    const QLineEdit* edit = lineEdit();
    const int cursor = edit->cursorPosition();
    int anchor = cursor;
    if (edit->hasSelectedText())
        anchor = cursor == edit->selectionStart() ? edit->selectionEnd() : edit->selectionStart();
    return {edit->text().toStdU16String(), anchor, cursor, ItemIndex()};
}

void TQtComboBox::SetField(const TListField& field) {
    // Qt's own current index is left alone: the driver's ItemIndex is the list's selection.
    QLineEdit* edit = lineEdit();
    const std::u16string shown = edit->text().toStdU16String();
    if (shown != field.Text) {
        if (Typing()) {
            // Through the field's own editing, so that undo (Ctrl+Z, the context menu) takes
            // back what the user typed.
            const TTextChange change = TextChange(shown, field.Text);
            edit->setSelection(change.Start, change.End - change.Start);
            edit->insert(QString::fromStdU16String(change.Inserted));
        } else {
            edit->setText(QString::fromStdU16String(field.Text)); // clears the undo history
        }
    }
    if (field.Anchor == field.Cursor)
        edit->setCursorPosition(field.Cursor);
    else
        edit->setSelection(field.Anchor, field.Cursor - field.Anchor);
}

void TQtComboBox::ShowList(bool open) {
    if (open)
        showPopup();
    else
        hidePopup();
}

void TQtComboBox::ShowHighlight(int index) {
    QAbstractItemView* list = view();
    if (index < 0 || index >= count()) {
        list->setCurrentIndex(QModelIndex());
        list->scrollToTop();
        return;
    }
    const QModelIndex item = model()->index(index, modelColumn(), rootModelIndex());
    list->setCurrentIndex(item);
    list->scrollTo(item);
}

TQtComboBox* QtComboBox(const TComboBox& box) {
    return static_cast<TQtComboBox*>(QtWidget(box));
}
