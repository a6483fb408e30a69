// SPDX-License-Identifier: MIT
#include "app/main.h"
#include "chord/chord.h"
#include "keyboard/keyboard.h"
#include "midi/midi.h"
#include "platform/application.h"
#include "platform/qt/combobox.h"
#include "platform/qt/peers.h"
#include "platform/qt_keystrokes.h"
#include "support/recording_midi_output.h"
#include "support/wait.h"
#include "support/window_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The Qt widgets behind the window and its controls.
QWidget* W(const TForm* form) {
    // Both overloads and Q dereference their argument, so they need a live form. Once DestroyForms
    // has run, Form1 is null and none of them may be called on it or its controls.
    return QtWidget(*form);
}
QWidget* W(const TControl* control) {
    return QtWidget(*control);
}
// Gives access to what Qt itself holds, such as the field's text, the item count and the popup.
// The tests compare this with ItemIndex, which is what the TComboBox reports to the program.
TQtComboBox* Q(const TComboBox* box) {
    return QtComboBox(*box);
}

// Builds the exact sequence one press of the play button must send: a program change on the first
// channel, then one note-on per key at velocity 127. The status is the lowest byte and the key the
// next, so key 60 (0x3C) becomes 0x007F3C90. Three keys give four messages.
std::vector<std::uint32_t> ChordMessages(std::vector<int> keys) {
    std::vector<std::uint32_t> messages{0x000000C0};
    for (int key : keys)
        messages.push_back(0x007F0090u | static_cast<std::uint32_t>(key) << 8);
    return messages;
}

// Each test gets a freshly created, active window, a recording MIDI output and a catcher for
// opened links. Tests drive it with keys and clicks, then check the lists, RootIndex and
// ChordIndex, the picture and the recorded messages.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // Links with the http scheme now go to the catcher's open slot, found by name, so no
        // browser starts during a test.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &Urls, "open");
        Application->CreateForm(Form1);
        W(Form1)->show();
        W(Form1)->activateWindow();
        // Keystrokes go to the focused widget, which needs an active window. A failed assertion
        // here makes GoogleTest skip the test body, so no test runs with its keys going nowhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(W(Form1)));
    }

    // Runs while the fixture's members still exist: the form goes first, while the recorder can
    // still note the closing, and the handler is removed before the catcher it points to is
    // destroyed.
    void TearDown() override {
        Application->DestroyForms();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        // The selection lives outside the form and would carry over to the next test, which
        // expects to start at C major.
        SetRoot(0);
        SetChordType(0);
    }

    // The window shows exactly the picture of this chord, drawn afresh at its resolution.
    ::testing::AssertionResult Shows(int root, int type) const {
        // The scale is checked separately because the expected picture is drawn at the picture's
        // own scale. Without this check, a picture drawn for the wrong resolution would be
        // compared with an equally wrong one and pass.
        const TPicture& picture = Form1->Image1->Picture();
        if (picture.Scale != W(Form1)->devicePixelRatioF())
            return ::testing::AssertionFailure() << "picture at scale " << picture.Scale;
        if (picture != DrawnChord(root, type, picture.Scale))
            return ::testing::AssertionFailure() << "picture is not chord " << root << ", " << type;
        return ::testing::AssertionSuccess();
    }

    // The click is delivered synchronously at the control's centre, so its handler has finished
    // when this returns and the results can be checked at once.
    void Click(const TControl* control) { QTest::mouseClick(W(control), Qt::LeftButton); }

    // Constructed with the fixture, before SetUp creates the form, so it also records the opening
    // of the output.
    TRecordDefaultMidiOutput Midi;
    TUrlCatcher Urls;
};

TEST_F(Window, StartsAtCMajorWithTheRootListFocused) {
    EXPECT_EQ(W(Form1)->windowTitle(), "Harmodex");
    EXPECT_EQ(W(Form1)->size(), QSize(246, 136));
    EXPECT_EQ(W(Form1)->minimumSize(), W(Form1)->maximumSize())
        << "the window must not be resizable";

    EXPECT_EQ(Q(Form1->ComboBox1)->currentText(), "C");
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Q(Form1->ComboBox2)->currentText(), "なし  （メジャー）");
    // The field shows the first chord type's text although no item is selected. The list reports
    // -1 while the picture already shows type 0, so the text alone does not tell which item is
    // current.
    EXPECT_EQ(Form1->ComboBox2->ItemIndex(), -1);
    EXPECT_EQ(Q(Form1->ComboBox1)->count(), 12);
    EXPECT_EQ(Q(Form1->ComboBox2)->count(), 20);
    EXPECT_EQ(Q(Form1->ComboBox2)->itemText(13), "m7-5");
    EXPECT_EQ(static_cast<QPushButton*>(W(Form1->Button1))->text(), "WEB（サポート）");
    EXPECT_EQ(static_cast<QPushButton*>(W(Form1->Button2))->text(), "MIDIで聞く");

    EXPECT_TRUE(Form1->ComboBox1->Focused());
    // The whole text is selected at the start, so the first typed character replaces it instead of
    // being appended.
    EXPECT_EQ(Q(Form1->ComboBox1)->lineEdit()->selectedText(), "C");
    EXPECT_TRUE(Shows(0, 0));

    // The output is opened once along with the window, and nothing is sent until a button is
    // pressed.
    EXPECT_EQ(Midi.Recording->Opened, 1);
    EXPECT_EQ(Midi.Recording->Closed, 0);
    EXPECT_THAT(Midi.Recording->Messages, IsEmpty());
}

// A window larger than the screen's available area at the designed position is moved just
// inside it; where it fits it opens at the designed position.
TEST_F(Window, OpensWhollyOnTheScreen) {
    const QRect area = W(Form1)->screen()->availableGeometry();
    const QRect frame = W(Form1)->frameGeometry();
    // The frame as it would lie at the designed position. Its size is the real one, window
    // decorations included, so it can be tested against the screen as a whole.
    const QRect designed(QPoint(245, 183), frame.size());
    if (area.contains(designed)) {
        EXPECT_EQ(frame.topLeft(), QPoint(245, 183));
        return;
    }
    EXPECT_TRUE(area.contains(frame)) << "frame at " << frame.x() << ", " << frame.y() << " "
                                      << frame.width() << " x " << frame.height();
    // Moved no further than needed: an edge that stuck out now lies at the area's edge, within
    // the pixel a scaled frame's rounding may take; the other coordinate is kept.
    if (designed.right() > area.right())
        EXPECT_GE(frame.right(), area.right() - 1);
    else
        EXPECT_EQ(frame.x(), 245);
    if (designed.bottom() > area.bottom())
        EXPECT_GE(frame.bottom(), area.bottom() - 1);
    else
        EXPECT_EQ(frame.y(), 183);
}

TEST_F(Window, LayoutAndTabOrder) {
    // Positions are relative to the form. The lowest and rightmost edges, 110 + 26 and 120 + 126,
    // give the form's size of 136 by 246, so the controls fill it to the edge.
    const std::pair<QWidget*, QRect> layout[] = {
        {W(Form1->Image1), {0, 0, 246, 86}},       {W(Form1->ComboBox1), {0, 90, 116, 20}},
        {W(Form1->ComboBox2), {120, 90, 126, 20}}, {W(Form1->Button1), {120, 110, 126, 26}},
        {W(Form1->Button2), {0, 110, 116, 26}},
    };
    for (const auto& [control, geometry] : layout)
        EXPECT_EQ(control->geometry(), geometry) << control->metaObject()->className();

    // Tab walks root list, chord list, web button, play button, although play stands left.
    const QWidget* expected[] = {W(Form1->ComboBox2), W(Form1->Button1), W(Form1->Button2),
                                 W(Form1->ComboBox1)};
    // Relies on the root list having the focus at the start. It is also the last entry, so the
    // fourth Tab proves that the order wraps around.
    for (const QWidget* next : expected) {
        keystrokes::Key(Qt::Key_Tab);
        EXPECT_TRUE(next->hasFocus())
            << "focus went to " << QApplication::focusWidget()->metaObject()->className();
    }
}

TEST_F(Window, TextsRenderInAJapaneseFont) {
    // QFontInfo describes the font actually in use, while QFont only holds what was requested. A
    // substituted font or size would therefore show up here.
    const QFontInfo info(W(Form1)->font());
    EXPECT_EQ(info.pixelSize(), 12);
    const QFontMetrics metrics(W(Form1)->font());
    QStringList texts{static_cast<QPushButton*>(W(Form1->Button1))->text(),
                      static_cast<QPushButton*>(W(Form1->Button2))->text()};
    for (const TComboBox* list : {Form1->ComboBox1, Form1->ComboBox2})
        for (int i = 0; i < Q(list)->count(); ++i)
            texts << Q(list)->itemText(i);
    // Goes through UTF-16 units one by one, which is enough as long as no text holds a character
    // that needs a surrogate pair.
    for (const QString& text : texts)
        for (const QChar c : text)
            EXPECT_TRUE(metrics.inFont(c))
                << info.family().toStdString() << " lacks U+" << std::hex
                << static_cast<int>(c.unicode()) << " of " << text.toStdString();
}

// What a screen reader is told: each accessible interface as Qt hands it to the AT-SPI bridge.
QAccessibleInterface* A(QWidget* widget) {
    // The result is null when no interface exists for the widget. Qt keeps ownership, so callers
    // must not delete it.
    return QAccessible::queryAccessibleInterface(widget);
}

TEST_F(Window, ScreenReadersSeeAFrameANamedPictureAndNamedLists) {
    QAccessibleInterface* window = A(W(Form1));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Harmodex");

    QAccessibleInterface* picture = A(W(Form1->Image1));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), "C なし  （メジャー）");
    EXPECT_EQ(picture->text(QAccessible::Description), "C, E, G");
    EXPECT_EQ(window->indexOfChild(picture), 0);

    const std::tuple<TComboBox*, const char*, const char*> lists[] = {
        {Form1->ComboBox1, "根音", "C"},
        {Form1->ComboBox2, "コードの種類", "なし  （メジャー）"},
    };
    for (const auto& [list, name, value] : lists) {
        QAccessibleInterface* box = A(W(list));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->role(), QAccessible::ComboBox);
        EXPECT_EQ(box->text(QAccessible::Name), QString::fromUtf8(name));
        EXPECT_EQ(box->text(QAccessible::Value), QString::fromUtf8(value));
        EXPECT_TRUE(box->state().editable);
        EXPECT_FALSE(box->state().expanded);
        // The list of items is child 0 and the edit field child 1. The field must report the same
        // value as the box, because it is what holds the keyboard focus while typing.
        ASSERT_EQ(box->childCount(), 2);
        EXPECT_EQ(box->child(1)->object(), Q(list)->lineEdit());
        EXPECT_EQ(box->child(1)->text(QAccessible::Value), QString::fromUtf8(value));
    }
    EXPECT_EQ(A(W(Form1->Button2))->text(QAccessible::Name), "MIDIで聞く");
}

// After each change of the selection the picture's name and tones are the new chord's; that the
// screen reader is told of the change is seen over AT-SPI (accessibility.sh).
struct TSpokenCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must be
    // unique in the table.
    const char* Name;
    // The list that receives the typed text; the other one keeps its start value.
    TList List;
    const char* Typed;
    const char* Shown; // the list's field, completion included
    // The picture's accessible name: root and chord type separated by a space, or a name for the
    // bare keyboard when no root is selected.
    const char* Spoken;
    const char* Tones;
};

class WindowSpeaks : public Window, public ::testing::WithParamInterface<TSpokenCase> {};

TEST_P(WindowSpeaks, ThePictureNamesTheChordShown) {
    const TSpokenCase& row = GetParam();
    // The root list is focused at the start, and one Tab leads to the chord list with its text
    // selected, ready to be replaced.
    if (row.List == TList::Chord)
        keystrokes::Key(Qt::Key_Tab);
    keystrokes::Type(QString::fromUtf8(row.Typed));

    QAccessibleInterface* picture = A(W(Form1->Image1));
    EXPECT_EQ(picture->text(QAccessible::Name), QString::fromUtf8(row.Spoken));
    EXPECT_EQ(picture->text(QAccessible::Description), QString::fromUtf8(row.Tones));
    // The lists keep their names; their values are what they show.
    QAccessibleInterface* box = A(W(row.List == TList::Root ? Form1->ComboBox1 : Form1->ComboBox2));
    EXPECT_EQ(box->text(QAccessible::Name), row.List == TList::Root ? "根音" : "コードの種類");
    EXPECT_EQ(box->text(QAccessible::Value).toStdString(), row.Shown);
}

// The rows cover plain entry, completion (m7- becomes m7-5), a five-tone chord, and a root typed
// in lower case: the field keeps "d" while the picture's name says "D". The last row types a
// letter that matches no root, which leaves the tones empty.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowSpeaks,
    ::testing::Values(
        TSpokenCase{"Minor7", TList::Chord, "m7", "m7", "C m7", "C, D♯(E♭), G, A♯(B♭)"},
        TSpokenCase{"Completed", TList::Chord, "m7-", "m7-5", "C m7-5",
                    "C, D♯(E♭), F♯(G♭), A♯(B♭)"},
        TSpokenCase{"Ninth", TList::Chord, "9", "9", "C 9", "C, D, E, G, A♯(B♭)"},
        TSpokenCase{"RootD", TList::Root, "d", "d", "D なし  （メジャー）", "D, F♯(G♭), A"},
        TSpokenCase{"NoRoot", TList::Root, "h", "h", "鍵盤", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Window, AnOpenListMarksItsSelectedItem) {
    W(Form1->ComboBox1)->setFocus();
    keystrokes::Type(QStringLiteral("d"));
    ASSERT_EQ(Form1->ComboBox1->ItemIndex(), 2);
    // Typing "d" selected item 2 of the root list. The chord list was not touched, so none of its
    // items may be marked, even though its field shows the first item's text.
    const std::pair<TComboBox*, int> lists[] = {{Form1->ComboBox1, 2}, {Form1->ComboBox2, -1}};
    for (const auto& [list, selected] : lists) {
        TQtComboBox* box = Q(list);
        box->showPopup();
        // The popup may appear only after further events are handled, so its visibility is awaited
        // before its items are read.
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->view()->isVisible(); }, PatienceMs));
        QAccessibleInterface* combo = A(box);
        EXPECT_TRUE(combo->state().expanded);
        QAccessibleInterface* items = combo->child(0);
        ASSERT_TRUE(items);
        ASSERT_EQ(items->childCount(), box->count());
        for (int i = 0; i < items->childCount(); ++i) {
            QAccessibleInterface* item = items->child(i);
            EXPECT_EQ(item->text(QAccessible::Name), box->itemText(i));
            // Compared for every item, so a second marked item fails as surely as a missing mark.
            EXPECT_EQ(item->state().selected, i == selected) << "item " << i;
        }
        // Each popup must be gone before the next list opens, as an open popup takes the keyboard
        // and mouse input.
        box->hidePopup();
        ASSERT_TRUE(QTest::qWaitFor([box] { return !box->view()->isVisible(); }, PatienceMs));
    }
}

// Menus and boxes are windows of their own: they must take the window's font, not the desktop's.
TEST_F(Window, TheFieldsMenuIsInTheWindowsFont) {
    QLineEdit* field = Q(Form1->ComboBox1)->lineEdit();
    // Imitates the keyboard's menu key. The event needs the same point twice, in the field's
    // coordinates and in the screen's.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, field->rect().center(),
                            field->mapToGlobal(field->rect().center()));
    QCoreApplication::sendEvent(field, &event);
    QMenu* menu = nullptr;
    // The condition stores the popup and tests it in one step: it stays null, and the wait goes
    // on, until a QMenu is the active popup.
    ASSERT_TRUE(QTest::qWaitFor(
        [&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
        PatienceMs));
    const QFontInfo window(W(Form1)->font());
    const QFontInfo shown(menu->font());
    EXPECT_EQ(shown.family().toStdString(), window.family().toStdString());
    EXPECT_EQ(shown.pixelSize(), window.pixelSize());
    EXPECT_FALSE(shown.fixedPitch());
    menu->close();
}

// The keystroke table of the lists, at the window: the handlers store what the list reports,
// and the picture shows that selection.
class WindowKeystrokes : public Window, public ::testing::WithParamInterface<TKeystrokeCase> {};

TEST_P(WindowKeystrokes, ListShowsReportsAndDraws) {
    const TKeystrokeCase& row = GetParam();
    TComboBox* list = row.List == TList::Root ? Form1->ComboBox1 : Form1->ComboBox2;
    TQtComboBox* box = Q(list);
    if (row.List == TList::Chord)
        keystrokes::Key(Qt::Key_Tab);
    ASSERT_TRUE(box->hasFocus());
    // The starting point each table row assumes: everything in the field is selected, so the first
    // character typed replaces the text.
    ASSERT_EQ(box->lineEdit()->selectedText(), box->currentText());

    for (const char* step : row.Steps)
        keystrokes::Perform(*box, step);

    EXPECT_EQ(box->currentText(), QString::fromUtf8(row.Text));
    EXPECT_EQ(box->lineEdit()->selectedText(), QString::fromUtf8(row.Highlighted));
    EXPECT_EQ(list->ItemIndex(), row.ItemIndex);
    EXPECT_EQ(box->count(), row.List == TList::Root ? RootCount : ChordTypeCount);
    // Without a change event the model keeps the start selection, C major.
    const int reported = row.Changes == 0 ? 0 : row.ItemIndex;
    // Only the list under test may have moved; the other index must still be 0.
    const int root = row.List == TList::Root ? reported : 0;
    const int type = row.List == TList::Chord ? reported : 0;
    EXPECT_EQ(RootIndex, root);
    EXPECT_EQ(ChordIndex, type);
    EXPECT_TRUE(Shows(root, type));
    // Choosing a chord must never sound it; only the play button sends messages.
    EXPECT_THAT(Midi.Recording->Messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, WindowKeystrokes, ::testing::ValuesIn(KeystrokeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Walks all 12 × 20 = 240 combinations with the keyboard alone, moving down one entry at a time,
// so a skipped or repeated entry fails at once.
TEST_F(Window, EveryChordThroughTheLists) {
    W(Form1->ComboBox2)->setFocus();
    keystrokes::Key(Qt::Key_Down); // from no item to the first
    for (int root = 0; root < RootCount; ++root) {
        W(Form1->ComboBox1)->setFocus();
        // The first root is already selected, so pressing Down there would skip C.
        if (root > 0)
            keystrokes::Key(Qt::Key_Down);
        ASSERT_EQ(RootIndex, root);
        W(Form1->ComboBox2)->setFocus();
        for (int type = 0; type < ChordTypeCount; ++type) {
            if (type > 0)
                keystrokes::Key(Qt::Key_Down);
            ASSERT_EQ(ChordIndex, type) << "root " << root;
            ASSERT_TRUE(Shows(root, type)) << RootNames[root] << " " << ChordTypeNames[type];
        }
        // Without this, the next root would start at the last chord type, and the assertion for
        // type 0 would fail.
        keystrokes::Type(QStringLiteral("な")); // back to the first chord type
        ASSERT_EQ(ChordIndex, 0);
    }
}

TEST_F(Window, PlaySendsTheChordAndLeavesThePicture) {
    W(Form1->ComboBox2)->setFocus();
    keystrokes::Type(QStringLiteral("m"));
    // A single "m" selects the minor chord, index 3, whose keys are 60, 63 and 67: the middle tone
    // is one below that of C major.
    ASSERT_EQ(ChordIndex, 3);
    ASSERT_TRUE(Shows(0, 3));

    Click(Form1->Button2);
    EXPECT_THAT(Midi.Recording->Messages, ElementsAreArray(ChordMessages({60, 63, 67})));
    EXPECT_TRUE(Shows(0, 3));

    // Playing again sends the full sequence anew, program change included, so eight messages are
    // recorded in all.
    Click(Form1->Button2);
    std::vector<std::uint32_t> twice = ChordMessages({60, 63, 67});
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_THAT(Midi.Recording->Messages, ElementsAreArray(twice));
}

TEST_F(Window, NoItemSelectedShowsTheBareKeyboardAndPlaysNothing) {
    keystrokes::Type(QStringLiteral("h"));
    // With no matching root the index is -1, not the last valid one. The picture then falls back
    // to the keyboard without marks, and the play button has no chord to send.
    ASSERT_EQ(RootIndex, -1);
    EXPECT_TRUE(Shows(-1, 0));
    Click(Form1->Button2);
    EXPECT_THAT(Midi.Recording->Messages, IsEmpty());
}

TEST_F(Window, WebOpensTheSupportPageAndChangesNothingElse) {
    W(Form1->ComboBox2)->setFocus();
    // Two characters are enough for completion to pick item 9. A type other than the first is
    // chosen so that a selection reset by the button would be noticed.
    keystrokes::Type(QStringLiteral("7("));
    ASSERT_EQ(ChordIndex, 9);

    Click(Form1->Button1);
    EXPECT_THAT(Urls.Opened, ElementsAre(QUrl("http://harmodex.example/")));
    EXPECT_EQ(RootIndex, 0);
    EXPECT_EQ(ChordIndex, 9);
    EXPECT_TRUE(Shows(0, 9));
    EXPECT_THAT(Midi.Recording->Messages, IsEmpty());

    // A root picked now keeps the chord type: the selections are held apart.
    W(Form1->ComboBox1)->setFocus();
    // Counting semitones from C at 0, G is root 7.
    keystrokes::Type(QStringLiteral("g"));
    EXPECT_TRUE(Shows(7, 9));
}

TEST_F(Window, EnterAndEscPressNoButtonSpaceDoes) {
    for (const TButton* control : {Form1->Button1, Form1->Button2}) {
        auto* button = static_cast<QPushButton*>(W(control));
        // A default button would react to Enter even with the focus elsewhere in the window.
        EXPECT_FALSE(button->isDefault());
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter);
        QTest::keyClick(button, Qt::Key_Escape);
    }
    EXPECT_THAT(Urls.Opened, IsEmpty());
    EXPECT_THAT(Midi.Recording->Messages, IsEmpty());

    // Shows that the buttons do react to the keyboard, so the empty records above are not due to
    // keys that never arrived. The chord is the untouched start selection, C major.
    QTest::keyClick(W(Form1->Button2), Qt::Key_Space);
    EXPECT_THAT(Midi.Recording->Messages, ElementsAreArray(ChordMessages({60, 64, 67})));
}

// What the error box showed, read while it is open; then it is closed with OK.
struct TShownBox {
    // Copies of what the box held, since the box itself may be gone once the click returns.
    QString Title, Text, Family;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
};

// Returns nothing if the click opened no message box, so one helper serves both for errors that
// are shown and for those that are not.
std::optional<TShownBox> ClickAndReadBox(const TControl* control) {
    std::optional<TShownBox> shown;
    // Tells "the timer ran and found no box" from "the timer has not run yet"; an empty result
    // alone could mean either.
    bool looked = false;
    // Must be set up before the click: a modal box runs its own event loop inside the click
    // handler, so code after the click would not run until someone closed the box.
    QTimer::singleShot(0, [&shown, &looked] {
        looked = true;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = TShownBox{
            box->windowTitle(), box->text(), QFontInfo(box->font()).family(), box->icon(), {}};
        for (QAbstractButton* button : box->buttons())
            shown->Buttons << button->text();
        // Ends the box's event loop, which lets the click below return. Everything must be read
        // before this.
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(W(control), Qt::LeftButton);
    // A box runs the timer while it is open; without one it runs after the click.
    EXPECT_TRUE(QTest::qWaitFor([&looked] { return looked; }, PatienceMs));
    return shown;
}

TEST_F(Window, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    // Replaces the web button's own handler, so this click opens no page.
    Form1->Button1->OnClick = [](TObject*) { throw std::runtime_error("音が出ません"); };
    const auto shown = ClickAndReadBox(Form1->Button1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Title, "Harmodex");
    // The box adds a full stop to the exception's message.
    EXPECT_EQ(shown->Text, "音が出ません.");
    EXPECT_EQ(shown->Family.toStdString(), QFontInfo(W(Form1)->font()).family().toStdString());
    EXPECT_EQ(shown->Icon, QMessageBox::Critical);
    EXPECT_EQ(shown->Buttons.size(), 1);

    // EAbort ends a handler silently: the click must bring up no box at all.
    Form1->Button1->OnClick = [](TObject*) { throw EAbort(); };
    EXPECT_FALSE(ClickAndReadBox(Form1->Button1));

    // After both exceptions the other button still works as usual.
    Click(Form1->Button2);
    EXPECT_THAT(Midi.Recording->Messages, ElementsAreArray(ChordMessages({60, 64, 67})));
}

// Run with a Japanese locale by the test command: Qt's own texts come in Japanese too.
TEST(QtTexts, FollowTheDesktopsLanguage) {
    if (QLocale::system().language() != QLocale::Japanese)
        GTEST_SKIP() << "the desktop's language is not Japanese";
    // translate returns the source text unchanged when it finds no translation, so any difference
    // means a Japanese catalogue is loaded. Context and source text must match Qt's own exactly,
    // the ampersand included.
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Undo"), "&Undo");
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST_F(Window, ClosingTheWindowClosesTheMidiOutputOnce) {
    ASSERT_EQ(Midi.Recording->Opened, 1);
    // Destroying the form also resets Form1 and MidiOut to null, so later code can tell that they
    // are gone.
    Application->DestroyForms();
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(MidiOut, nullptr);
    EXPECT_EQ(Midi.Recording->Closed, 1);
    // Neither destroying the forms again nor closing the output directly may close it a second
    // time. TearDown relies on this too, as it calls DestroyForms once more after this test.
    Application->DestroyForms();
    CloseMidiOut();
    EXPECT_EQ(Midi.Recording->Closed, 1);
}

} // namespace
