// SPDX-License-Identifier: MIT
#include "combobox.h"

#include "peers.h"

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

TQtComboBox::TQtComboBox(TComboBox& owner, QWidget* parent) : QComboBox(parent), Owner(owner) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(8);
    // The stock box selects the item that matches the text on Enter and on leaving the field;
    // here the selection changes only as the user picks or types.
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TQtComboBox::Edited);
    // Raised by a pick from the drop-down list only: the box handles arrows and wheel itself.
    connect(this, &QComboBox::activated, this, &TQtComboBox::Choose);
    view()->window()->installEventFilter(this);
}

void TQtComboBox::SetItems(std::vector<std::u16string> items) {
    const QScopedValueRollback own(Editing, true);
    clear();
    for (const std::u16string& item : items)
        addItem(QString::fromStdU16String(item));
    Rules = TListRules(std::move(items));
    setCurrentIndex(-1);
    Index = -1;
    lineEdit()->clear();
    LastField = Field();
}

void TQtComboBox::SetItemIndex(int index) {
    const QScopedValueRollback own(Editing, true);
    if (index < 0 || index >= count()) {
        Index = -1;
        return;
    }
    Index = index;
    setCurrentIndex(index);
    lineEdit()->setText(itemText(index));
    LastField = Field();
}

void TQtComboBox::SetText(const QString& text) {
    const QScopedValueRollback own(Editing, true);
    lineEdit()->setText(text);
    LastField = Field();
}

void TQtComboBox::showPopup() {
    // Opening the list takes the focus from the field, and with it the field's highlight.
    BeforePopup = Field();
    QComboBox::showPopup();
    // While the text selects no item the list marks none, whatever was picked last.
    if (Index < 0) {
        view()->setCurrentIndex(QModelIndex());
        view()->scrollToTop();
    }
}

bool TQtComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == view()->window() && BeforePopup) {
        // The list closed: the field is as it was, unless an item is picked next.
        SetField(*BeforePopup);
        BeforePopup.reset();
    }
    return QComboBox::eventFilter(watched, event);
}

void TQtComboBox::keyPressEvent(QKeyEvent* event) {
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

void TQtComboBox::inputMethodEvent(QInputMethodEvent* event) {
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
    if (!style()->styleHint(QStyle::SH_ComboBox_AllowWheelScrolling, &option, this)) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    if (delta != 0)
        Step(delta > 0 ? -1 : 1);
    event->accept();
}

void TQtComboBox::TypeText(const QString& text) {
    for (const std::u16string& character : TListRules::Characters(text.toStdU16String()))
        Apply(Rules.Type(Field(), character));
}

void TQtComboBox::Backspace() {
    Apply(Rules.Backspace(Field()));
}

void TQtComboBox::Step(int delta) {
    Apply(Rules.Step(Field(), delta));
}

void TQtComboBox::Choose(int index) {
    Apply(Rules.Pick(Field(), index));
}

void TQtComboBox::Edited() {
    if (Editing)
        return;
    Apply(Rules.Edit(LastField, Field()));
}

void TQtComboBox::Apply(const TListStep& step) {
    {
        const QScopedValueRollback own(Editing, true);
        // Setting the index shows the item's text, so the field comes after it.
        if (step.Field.ItemIndex >= 0)
            setCurrentIndex(step.Field.ItemIndex);
        SetField(step.Field);
    }
    Index = step.Field.ItemIndex;
    LastField = Field();
    if (step.Change)
        RunHandler(Owner.OnChange, &Owner);
}

TListField TQtComboBox::Field() const {
    const QLineEdit* edit = lineEdit();
    const int cursor = edit->cursorPosition();
    int anchor = cursor;
    if (edit->hasSelectedText())
        anchor = cursor == edit->selectionStart() ? edit->selectionEnd() : edit->selectionStart();
    return {edit->text().toStdU16String(), anchor, cursor, Index};
}

void TQtComboBox::SetField(const TListField& field) {
    QLineEdit* edit = lineEdit();
    const QString text = QString::fromStdU16String(field.Text);
    if (edit->text() != text)
        edit->setText(text);
    if (field.Anchor == field.Cursor)
        edit->setCursorPosition(field.Cursor);
    else
        edit->setSelection(field.Anchor, field.Cursor - field.Anchor);
}

TQtComboBox* QtComboBox(const TComboBox& box) {
    return static_cast<TQtComboBox*>(QtWidget(box));
}
