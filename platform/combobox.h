// SPDX-License-Identifier: MIT
#pragma once

#include "platform/events.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <optional>

// An editable drop-down list that completes typing from its items and never adds items of its
// own. Every change the user makes is reported through one OnChange event, after which
// ItemIndex tells the selected item, -1 when the text selects none.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

    // Raised when the user picks an item from the list or with the arrow keys, when typing
    // completes to an item other than the selected one, when the user edits the text, and on
    // every Backspace in a field that holds text.
    TNotifyEvent OnChange;

    // While no item is selected, QComboBox::currentIndex() still names the last one; read this.
    int ItemIndex() const { return Index; }

    // Setting up; none of these raises OnChange. SetItems leaves no item selected and the text
    // empty; SetItemIndex shows the item's text, or keeps the text for -1; SetText keeps the
    // selection.
    void SetItems(const QStringList& items);
    void SetItemIndex(int index);
    void SetText(const QString& text);

    void showPopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The text field as it was when an input method began composing.
    struct TFieldState {
        QString Text;
        int Anchor;
        int Cursor;
    };

    void TypeText(const QString& text);
    void TypeCharacter(const QString& character);
    void Backspace();
    void Step(int delta);
    void Choose(int index);
    void Edited();
    void Change();
    TFieldState Field() const;
    void SetField(const TFieldState& state);

    int Index = -1;
    bool Editing = false; // the box's own changes to the text are no user edits
    std::optional<TFieldState> BeforeComposing;
    std::optional<TFieldState> BeforePopup;
};
