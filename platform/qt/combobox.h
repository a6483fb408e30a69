// SPDX-License-Identifier: MIT
#pragma once

#include "platform/completion.h"
#include "platform/controls.h"

#include <QComboBox>
#include <QString>
#include <optional>

// The Qt list behind a TComboBox: an editable QComboBox whose field is driven by the lists'
// completion rules, keystroke by keystroke, instead of Qt's own completer and insert policy.
class TQtComboBox : public QComboBox {
    Q_OBJECT
public:
    TQtComboBox(TComboBox& owner, QWidget* parent);

    // While no item is selected, QComboBox::currentIndex() still names the last one; read this.
    int ItemIndex() const { return Index; }
    // The program's list this box stands for.
    TComboBox& List() const { return Owner; }

    void SetItems(std::vector<std::u16string> items);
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
    void TypeText(const QString& text);
    void Backspace();
    void Step(int delta);
    void Choose(int index);
    void Edited();
    // Shows what the rules left and raises OnChange when they say so.
    void Apply(const TListStep& step);
    TListField Field() const;
    void SetField(const TListField& field);

    TComboBox& Owner;
    TListRules Rules{{}};
    int Index = -1;
    bool Editing = false; // the box's own changes to the text are no user edits
    TListField LastField; // as of the last change the user made, for Edit
    std::optional<TListField> BeforeComposing;
    std::optional<TListField> BeforePopup;
};
