// SPDX-License-Identifier: MIT
#include "combobox.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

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

} // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(8);
    // The stock box selects the item that matches the text on Enter and on leaving the field;
    // here the selection changes only as the user picks or types.
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::Edited);
    // Raised by a pick from the drop-down list only: the box handles arrows and wheel itself.
    connect(this, &QComboBox::activated, this, &TComboBox::Choose);
    view()->window()->installEventFilter(this);
}

void TComboBox::SetItems(const QStringList& items) {
    const QScopedValueRollback own(Editing, true);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    Index = -1;
}

void TComboBox::SetItemIndex(int index) {
    const QScopedValueRollback own(Editing, true);
    if (index < 0 || index >= count()) {
        Index = -1;
        return;
    }
    Index = index;
    setCurrentIndex(index);
    lineEdit()->setText(itemText(index));
}

void TComboBox::SetText(const QString& text) {
    const QScopedValueRollback own(Editing, true);
    lineEdit()->setText(text);
}

void TComboBox::showPopup() {
    // Opening the list takes the focus from the field, and with it the field's highlight.
    BeforePopup = Field();
    QComboBox::showPopup();
    // While the text selects no item the list marks none, whatever was picked last.
    if (Index < 0) {
        view()->setCurrentIndex(QModelIndex());
        view()->scrollToTop();
    }
}

bool TComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == view()->window() && BeforePopup) {
        // The list closed: the field is as it was, unless an item is picked next.
        SetField(*BeforePopup);
        BeforePopup.reset();
    }
    return QComboBox::eventFilter(watched, event);
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (modifiers & Qt::ControlModifier)
            break;
        if (modifiers & Qt::AltModifier)
            showPopup();
        else
            Step(event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp ? -1 : 1);
        event->accept();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Escape:
        // Nothing to commit or cancel; the window may have a use for them.
        event->ignore();
        return;
    case Qt::Key_Backspace:
        if (modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier))
            break;
        Backspace();
        event->accept();
        return;
    default:
        if (!TypesText(*event))
            break;
        TypeText(event->text());
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TComboBox::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    if (event->replacementLength() != 0 ||
        (commit.isEmpty() && preedit.isEmpty() && !BeforeComposing)) {
        // Rewriting text around the caret, or only moving it: as in any line edit.
        BeforeComposing.reset();
        QComboBox::inputMethodEvent(event);
        return;
    }
    // The field shows the composition in place of the highlighted part; what the input method
    // commits is then typed into the field as it was, and a cancelled composition changes
    // nothing.
    const auto endComposing = [this] {
        if (!BeforeComposing)
            return;
        const QScopedValueRollback own(Editing, true);
        QInputMethodEvent none;
        QComboBox::inputMethodEvent(&none);
        SetField(*BeforeComposing);
        BeforeComposing.reset();
    };
    if (!commit.isEmpty()) {
        endComposing();
        TypeText(commit);
    }
    event->accept();
    if (preedit.isEmpty()) {
        endComposing();
        return;
    }
    if (!BeforeComposing)
        BeforeComposing = Field();
    const QScopedValueRollback own(Editing, true);
    QInputMethodEvent composing(preedit, event->attributes());
    QComboBox::inputMethodEvent(&composing);
}

void TComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Coming to the field by keyboard or with its window highlights the text, so typing
    // replaces it; a click places the caret, and closing the list keeps the field as it was.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        lineEdit()->selectAll();
}

void TComboBox::wheelEvent(QWheelEvent* event) {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (!style()->styleHint(QStyle::SH_ComboBox_AllowWheelScrolling, &option, this)) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    if (delta != 0)
        Step(delta > 0 ? -1 : 1);
    event->accept();
}

void TComboBox::TypeText(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        if (character.front().isPrint() || length == 2 ||
            character.front().category() == QChar::Other_Format)
            TypeCharacter(character);
    }
}

void TComboBox::TypeCharacter(const QString& character) {
    QLineEdit* edit = lineEdit();
    const QString typed =
        (edit->hasSelectedText() ? edit->text().left(edit->selectionStart()) : edit->text()) +
        character;
    for (int i = 0; i < count(); ++i) {
        const QString item = itemText(i);
        if (!item.startsWith(typed, Qt::CaseInsensitive))
            continue;
        const bool changed = i != Index;
        Index = i;
        {
            const QScopedValueRollback own(Editing, true);
            setCurrentIndex(i);
            // Case folding maps character to character, so the rest starts at typed.size().
            edit->setText(typed + item.mid(typed.size()));
            edit->setSelection(typed.size(), item.size() - typed.size());
        }
        if (changed)
            Change();
        return;
    }
    {
        const QScopedValueRollback own(Editing, true);
        edit->insert(character);
    }
    Index = -1;
    Change();
}

void TComboBox::Backspace() {
    if (lineEdit()->text().isEmpty())
        return;
    {
        const QScopedValueRollback own(Editing, true);
        lineEdit()->backspace();
    }
    Index = -1;
    Change();
}

void TComboBox::Step(int delta) {
    const int index = Index + delta;
    if (index >= 0 && index < count())
        Choose(index);
}

void TComboBox::Choose(int index) {
    Index = index;
    {
        const QScopedValueRollback own(Editing, true);
        setCurrentIndex(index);
        lineEdit()->setText(itemText(index));
        lineEdit()->selectAll();
    }
    Change();
}

void TComboBox::Edited() {
    if (Editing)
        return;
    Index = -1;
    Change();
}

void TComboBox::Change() {
    RunHandler(OnChange, this);
}

TComboBox::TFieldState TComboBox::Field() const {
    const QLineEdit* edit = lineEdit();
    const int cursor = edit->cursorPosition();
    int anchor = cursor;
    if (edit->hasSelectedText())
        anchor = cursor == edit->selectionStart() ? edit->selectionEnd() : edit->selectionStart();
    return {edit->text(), anchor, cursor};
}

void TComboBox::SetField(const TFieldState& state) {
    QLineEdit* edit = lineEdit();
    if (edit->text() != state.Text)
        edit->setText(state.Text);
    if (state.Anchor == state.Cursor)
        edit->setCursorPosition(state.Cursor);
    else
        edit->setSelection(state.Anchor, state.Cursor - state.Anchor);
}
