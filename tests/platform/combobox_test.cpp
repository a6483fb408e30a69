// SPDX-License-Identifier: MIT
#include "chord/chord.h"
#include "platform/qt/combobox.h"
#include "platform/qt/peers.h"
#include "tests/platform/open_list_cases.h"
#include "tests/platform/qt_keystrokes.h"
#include "tests/support/wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each name is decoded as UTF-8 with its length passed along, since a string_view need not end in
// a null character.
template <class Names> QStringList ToStrings(const Names& names) {
    QStringList strings;
    for (std::string_view name : names)
        strings << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return strings;
}

// The expected items in the order Fill gives them, so a position in this list is the item index
// the tests compare against.
QStringList Items(TList list) {
    return list == TList::Root ? ToStrings(RootNames) : ToStrings(ChordTypeNames);
}

// Reads the items back from the widget itself, so a test can tell whether the steps added, dropped
// or altered one.
QStringList ItemsOf(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

void Fill(TComboBox& box, TList list) {
    if (list == TList::Root)
        box.SetItems(RootNames);
    else
        box.SetItems(ChordTypeNames);
}

// The Qt list of a form with one list in the window's start state and a control after it to
// leave to.
class List : public ::testing::Test {
protected:
    // QApplication keeps references to argc and argv for its whole life, so they are static here.
    // Each suite built on List runs this, and Qt allows one application object per process, hence
    // the check for an existing one.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "combobox_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    // Builds a fresh form each time, so one test may call it repeatedly. The old form goes before
    // the new one is made. A failed ASSERT only returns from this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Open(TList list) {
        Form.reset();
        Form = std::make_unique<TForm>();
        Control = Form->Add<TComboBox>();
        Box = QtComboBox(*Control);
        QWidget* window = QtWidget(*Form);
        auto* layout = new QHBoxLayout(window);
        layout->addWidget(Box);
        layout->addWidget(new QLineEdit(window));
        const QStringList items = Items(list);
        Fill(*Control, list);
        // The chord list starts with no item selected although its field shows the first item's
        // text; the root list starts with item 0 selected.
        Control->SetItemIndex(list == TList::Root ? 0 : -1);
        Control->SetText(items[0].toStdString());
        // Cleared after the old form is gone and the new one filled, and before the handler is
        // attached, so the count starts at zero with the first step.
        Reported.clear();
        Control->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, Control);
            Reported.push_back(Control->ItemIndex());
        };
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(Box->hasFocus());
        // With the whole text highlighted, the first typed character replaces it instead of being
        // added to it.
        ASSERT_EQ(Box->lineEdit()->selectedText(), items[0]);
    }

    // The list in its start state, then the steps as a person does them.
    void Play(TList list, const std::vector<const char*>& steps) {
        ASSERT_NO_FATAL_FAILURE(Open(list));
        for (const char* step : steps) {
            SCOPED_TRACE(step);
            ASSERT_NO_FATAL_FAILURE(keystrokes::Perform(*Box, step));
        }
    }

    // The last reported index must equal the final one, so the selection has to be up to date
    // before OnChange runs. For "C" then "x" in the root list, "C" keeps item 0 and reports
    // nothing, and "x" reports -1: one change, index -1.
    void ExpectShown(const char* text, const char* highlighted, int index, int changes) {
        EXPECT_EQ(Box->currentText(), QString::fromUtf8(text));
        EXPECT_EQ(Box->lineEdit()->selectedText(), QString::fromUtf8(highlighted));
        EXPECT_EQ(Control->ItemIndex(), index);
        EXPECT_EQ(static_cast<int>(Reported.size()), changes);
        if (!Reported.empty()) {
            EXPECT_EQ(Reported.back(), index);
        }
    }

    // Control is still null in a test that never calls Open.
    void TearDown() override {
        if (Control)
            Control->OnChange = nullptr; // closing the window is no change of the user's
    }

    // Declared before Form and so destroyed after it, as the handler on the form's list writes
    // here.
    std::vector<int> Reported; // the item index each OnChange handler read
    std::unique_ptr<TForm> Form;
    // Control and Box are plain pointers obtained through Form; each Open replaces them.
    TComboBox* Control = nullptr;
    TQtComboBox* Box = nullptr;
};

class Keystrokes : public List, public ::testing::WithParamInterface<TKeystrokeCase> {};

TEST_P(Keystrokes, FromStartState) {
    const TKeystrokeCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Play(row.List, row.Steps));
    ExpectShown(row.Text, row.Highlighted, row.ItemIndex, row.Changes);
    // An editable QComboBox by default inserts its text as a new item on Enter, so rows such as
    // "h" then Enter would show up here as an extra item.
    EXPECT_EQ(ItemsOf(*Box), Items(row.List));
}

INSTANTIATE_TEST_SUITE_P(List, Keystrokes, ::testing::ValuesIn(KeystrokeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class OpenList : public List, public ::testing::WithParamInterface<TOpenListCase> {};

TEST_P(OpenList, FromStartState) {
    const TOpenListCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Play(row.List, row.Steps));
    QAbstractItemView* view = Box->view();
    if (row.Open) {
        // The popup may appear or vanish only after some event processing, so both branches wait
        // for it before reading any state.
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, PatienceMs));
        EXPECT_EQ(view->currentIndex().row(), row.ListHighlight);
    } else {
        ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, PatienceMs));
    }
    // The control's own state is checked apart from the view's visibility, as the two could
    // disagree.
    EXPECT_EQ(Box->Open(), row.Open);
    EXPECT_EQ(Box->Highlight(), row.ListHighlight);
    ExpectShown(row.Text, row.Highlighted, row.ItemIndex, row.Changes);
}

INSTANTIATE_TEST_SUITE_P(List, OpenList, ::testing::ValuesIn(OpenListCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The list is reopened for each item so that typing starts over a highlighted field. An item that
// is the beginning of another must still win: "m" ends on item 3, while "m7-5" passes through
// "m7", item 5, before reaching item 13.
TEST_F(List, TypingAnItemInFullSelectsIt) {
    for (TList list : {TList::Root, TList::Chord}) {
        const QStringList items = Items(list);
        for (int i = 0; i < items.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(Open(list));
            keystrokes::Type(items[i]);
            EXPECT_EQ(Box->currentText(), items[i]);
            EXPECT_EQ(Control->ItemIndex(), i) << items[i].toStdString();
            EXPECT_FALSE(Box->lineEdit()->hasSelectedText()) << items[i].toStdString();
        }
    }
}

// Undo takes back what was typed, completion included, as the field's own edit: the text
// then selects no item.
TEST_F(List, UndoTakesBackTyping) {
    ASSERT_NO_FATAL_FAILURE(Open(TList::Root));
    keystrokes::Type("d");
    ASSERT_EQ(Control->ItemIndex(), 2);
    EXPECT_TRUE(Box->lineEdit()->isUndoAvailable());
    keystrokes::Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Box->currentText(), "C");
    // The text is "C" again, which is item 0's, yet nothing is selected, because undo counts as an
    // edit and not as typing.
    EXPECT_EQ(Control->ItemIndex(), -1);
    EXPECT_EQ(Reported, (std::vector<int>{2, -1}));
}

// A pick is no edit of the user's: undo takes back what was typed since, and never steps back
// through the items picked before.
TEST_F(List, UndoStopsAtThePick) {
    ASSERT_NO_FATAL_FAILURE(Open(TList::Root));
    for (int i = 0; i < 5; ++i)
        keystrokes::Key(Qt::Key_Down);
    ASSERT_EQ(Box->currentText(), "F");
    // Five picks have changed the text from "C" to "F" without leaving anything to undo.
    EXPECT_FALSE(Box->lineEdit()->isUndoAvailable());
    keystrokes::Type("g");
    ASSERT_EQ(Control->ItemIndex(), 7);
    // Far more undos than there are edits: the first brings back "F" and reports -1, and the
    // others must neither change the text nor report again.
    for (int i = 0; i < 400; ++i)
        keystrokes::Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Box->currentText(), "F");
    EXPECT_EQ(Reported, (std::vector<int>{1, 2, 3, 4, 5, 7, -1}));
}

TEST_F(List, SettingUpRaisesNoChange) {
    ASSERT_NO_FATAL_FAILURE(Open(TList::Chord));
    Control->SetItemIndex(5);
    EXPECT_EQ(Box->currentText(), "m7");
    EXPECT_EQ(Control->Text(), "m7");
    // Text and selection are set independently from code: new text leaves item 5 selected, and
    // clearing the selection leaves "x" in the field.
    Control->SetText("x");
    EXPECT_EQ(Control->ItemIndex(), 5);
    Control->SetItemIndex(-1);
    EXPECT_EQ(Box->currentText(), "x");
    EXPECT_EQ(Control->ItemIndex(), -1);
    EXPECT_TRUE(Reported.empty());
    // Qt's own default is 10, so this value has to come from the control.
    EXPECT_EQ(Box->maxVisibleItems(), 8);
}

// Enter and Esc are left to the window: a dialog still presses its default button or closes.
TEST_F(List, EnterAndEscapeReachTheWindow) {
    QDialog dialog;
    TForm form; // freed first: it takes its list out of the dialog
    TComboBox* list = form.Add<TComboBox>();
    Fill(*list, TList::Root);
    QWidget* box = QtComboBox(*list);
    box->setParent(&dialog);
    auto* button = new QPushButton("OK", &dialog);
    button->setDefault(true);
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(box);
    layout->addWidget(button);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The button can take the focus too, and the keys must go through the list first for the test
    // to mean anything.
    box->setFocus();

    // Enter comes first because Esc hides the dialog. The button is connected only to the counter,
    // so pressing it leaves the dialog open.
    keystrokes::Key(Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    keystrokes::Key(Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
