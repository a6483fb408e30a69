// SPDX-License-Identifier: MIT
#include "app/main.h"
#include "chord/chord.h"
#include "keyboard/keyboard.h"
#include "platform/application.h"
#include "platform/qt/combobox.h"
#include "platform/qt/peers.h"
#include "platform/qt_keystrokes.h"
#include "support/recording_midi_output.h"
#include "support/window_support.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the test command runs; HARMODEX_RANDOM_SEED and HARMODEX_RANDOM_EVENTS change it.
constexpr std::uint32_t DefaultSeed = 20240606;
constexpr std::uint32_t DefaultEvents = 20000;
// How many events a failure report shows: the failing one and up to 19 before it.
constexpr std::size_t LoggedEvents = 20;

// main replaces this with argv[0], so that the command printed on a failure names the program as
// it was started.
const char* ProgramPath = "random_interaction_test";

// An unset or empty variable gives the fallback; nullopt means the value is no number or exceeds
// 32 bits, so the test can fail instead of quietly running with other settings. Base 0 also takes
// hexadecimal: 0x10 is 16. In 20k the parse stops at the k, and the value is refused.
std::optional<std::uint32_t> FromEnvironment(const char* name, std::uint32_t fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(value, &end, 0);
    if (*end != '\0' || number > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

// The engine's sequence is fixed by the standard, its distributions are not: drawing by modulo
// replays a seed alike with every standard library.
class TRandom {
public:
    explicit TRandom(std::uint32_t seed) : Engine(seed) {}

    // Gives 0 to n - 1. n must be positive, as a modulo by zero is undefined.
    int Below(int n) { return static_cast<int>(Engine() % static_cast<std::uint32_t>(n)); }
    // Taking the array by reference lets the compiler supply its length, so a table can grow
    // without a count to update.
    template <class T, std::size_t N> const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<int>(N))];
    }

private:
    std::mt19937 Engine;
};

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Eight digits with leading zeros, so that messages line up byte for byte: 0x7F3C90 reads
// 007F3C90.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string Hex(const std::vector<std::uint32_t>& messages) {
    std::string text = "{";
    for (const std::uint32_t message : messages) {
        // The text starts with the brace alone, so a length above 1 means that a message is
        // already there and needs a space after it.
        if (text.size() > 1)
            text += ' ';
        text += Hex(message);
    }
    return text + "}";
}

// The messages one Play must send, built from the chord's tones, not by the program's code.
std::vector<std::uint32_t> ChordMessages(int root, int type) {
    const TChordTones tones = ChordTones(root, type);
    // A chord without tones sends nothing at all, not even the program change.
    if (tones.empty())
        return {};
    // The status byte is the lowest one: C0 selects a program on the first channel, here program
    // 0. It goes out ahead of the notes.
    std::vector<std::uint32_t> messages{0x000000C0};
    // Note-on 90 with the key in the second byte and velocity 7F in the third. Position 4 is key
    // 64, hexadecimal 40, which makes 007F4090.
    for (const std::int32_t position : tones)
        messages.push_back(0x007F0090u | static_cast<std::uint32_t>(60 + position) << 8);
    return messages;
}

// A check that needs no chord: the program change, or a note-on at full velocity with a key from
// 60 to 82. The mask leaves out the key byte, which is compared by range instead.
bool IsAllowedMessage(std::uint32_t message) {
    const std::uint32_t key = message >> 8 & 0xFF;
    return message == 0x000000C0 || ((message & 0xFF00FF) == 0x7F0090 && key >= 60 && key <= 82);
}

// A key with the name the log gives it. Weight is relative to the other kinds that are possible at
// the time: 40 comes twice as often as 20.
struct TKey {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Weight;
};

// Keys while no list is open, with how often each is pressed.
const TKey FieldKeys[] = {
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 40},
    {"Delete", Qt::Key_Delete, Qt::NoModifier, 15},
    {"Return", Qt::Key_Return, Qt::NoModifier, 20},
    {"Enter", Qt::Key_Enter, Qt::KeypadModifier, 10},
    {"Esc", Qt::Key_Escape, Qt::NoModifier, 20},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, 40},
    {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 30},
    {"Home", Qt::Key_Home, Qt::NoModifier, 20},
    {"End", Qt::Key_End, Qt::NoModifier, 20},
    {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, 8},
    {"Shift+End", Qt::Key_End, Qt::ShiftModifier, 8},
    {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, 40},
    {"Left", Qt::Key_Left, Qt::NoModifier, 15},
    {"Right", Qt::Key_Right, Qt::NoModifier, 15},
    {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, 8},
    {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, 8},
    {"Up", Qt::Key_Up, Qt::NoModifier, 40},
    {"Down", Qt::Key_Down, Qt::NoModifier, 60},
    {"PageUp", Qt::Key_PageUp, Qt::NoModifier, 8},
    {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 8},
    {"Alt+Down", Qt::Key_Down, Qt::AltModifier, 25},
    {"Alt+Up", Qt::Key_Up, Qt::AltModifier, 10},
    {"F4", Qt::Key_F4, Qt::NoModifier, 25},
};

// Keys while a list is open.
const TKey ListKeys[] = {
    {"Up", Qt::Key_Up, Qt::NoModifier, 60},
    {"Down", Qt::Key_Down, Qt::NoModifier, 60},
    {"PageUp", Qt::Key_PageUp, Qt::NoModifier, 10},
    {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 10},
    {"Home", Qt::Key_Home, Qt::NoModifier, 10},
    {"End", Qt::Key_End, Qt::NoModifier, 10},
    {"Return", Qt::Key_Return, Qt::NoModifier, 30},
    {"Enter", Qt::Key_Enter, Qt::KeypadModifier, 10},
    {"Esc", Qt::Key_Escape, Qt::NoModifier, 20},
    {"F4", Qt::Key_F4, Qt::NoModifier, 10},
    {"Alt+Up", Qt::Key_Up, Qt::AltModifier, 10},
    {"Alt+Down", Qt::Key_Down, Qt::AltModifier, 5},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 10},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, 5},
    {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 3},
};

const char* const Signs[] = {"♯", "♭"};
const char* const WideCharacters[] = {"（", "）", "メ", "ジ", "ャ", "ー", "な",
                                      "し", "　", "ｍ", "７", "Ｃ", "＃", "音"};
const char* const Commits[] = {"m7",      "C♯",  "D♭", "な", "なし", "メジャー", "ｍ", "（",
                               "7(sus4)", "maj", "B",  "♯",  "♭",    "add9",     "ー", "6(9)"};
const char* const Compositions[] = {"なし", "めじゃー", "メジャー", "ｍ７", "♯", "音"};
// In Qt's units 120 is one notch of an ordinary wheel; 15 is the small step of a finer one,
// several of which make up a notch.
const int WheelDeltas[] = {120, -120, 240, -240, 15, -15};

// One kind of event: how often it comes, whether it can happen now, and doing it, which
// returns what was done.
struct TEventKind {
    int Weight;
    // Left empty where the event is possible at any time.
    std::function<bool()> Possible;
    std::function<std::string()> Perform;
};

// Drives the real window with random input and compares everything it shows and sends with a
// record kept beside it. SetUp wraps the window's handlers so that they note list changes, presses
// and played messages. For each event RandomEvent clears the expectations, draws a kind and
// performs it; Check then holds the lists, the model, the picture, the MIDI messages and the
// opened pages against the record. What goes wrong inside a handler is kept in Broken until the
// next Check.
class RandomInteraction : public ::testing::Test {
protected:
    // One list under test. Items is the fixed content it must keep, and the two numbers move only
    // when its change event arrives.
    struct TTrackedList {
        TQtComboBox* Box = nullptr;
        const char* Name = "";
        QStringList Items;
        int Shown = 0;    // ItemIndex as of the last change event, or at the start
        int Reported = 0; // the model's selection: ItemIndex at the last change event
    };

    void SetUp() override {
        // Pages opened over http go to Urls instead of a browser, where Check can count them.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &Urls, "open");
        Application->CreateForm(Form1);
        QtWidget(*Form1)->show();
        QtWidget(*Form1)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(QtWidget(*Form1)));

        Root.Box = QtComboBox(*Form1->ComboBox1);
        Root.Name = "root list";
        // The starting selection is read directly, as no change event has announced it.
        Root.Shown = Root.Box->ItemIndex();
        Root.Reported = RootIndex;
        Chord.Box = QtComboBox(*Form1->ComboBox2);
        Chord.Name = "chord list";
        Chord.Shown = Chord.Box->ItemIndex();
        Chord.Reported = ChordIndex;
        for (std::string_view name : RootNames)
            Root.Items << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        for (std::string_view name : ChordTypeNames)
            Chord.Items << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        Track(Root);
        Track(Chord);

        // The window's handlers stay; the wrappers note what they were given and what they did.
        TNotifyEvent web = Form1->Button1->OnClick;
        // The original handler is copied into the wrapper, because the assignment replaces the
        // only other copy.
        Form1->Button1->OnClick = [this, web](TObject* sender) {
            ++WebPresses;
            web(sender);
        };
        TNotifyEvent play = Form1->Button2->OnClick;
        Form1->Button2->OnClick = [this, play](TObject* sender) {
            ++PlayPresses;
            const std::vector<std::uint32_t>& messages = Midi.Recording->Messages;
            // The recording keeps growing, so the messages of this press are those from the old
            // length on. With 5 recorded before and 9 after, the last 4 are compared.
            const std::size_t before = messages.size();
            play(sender);
            const std::vector<std::uint32_t> sent(messages.begin() + static_cast<long>(before),
                                                  messages.end());
            const std::vector<std::uint32_t> expected =
                ChordMessages(Root.Reported, Chord.Reported);
            if (sent != expected)
                Fault("Play with root " + std::to_string(Root.Reported) + ", chord " +
                      std::to_string(Chord.Reported) + " sent " + Hex(sent) + " instead of " +
                      Hex(expected));
            // Counts what was due, so that Check can tell messages sent by anything other than
            // Play.
            PlayedMessages += expected.size();
        };

        // A handler's exception opens a modal message box; note it and close it, not hang.
        Watchdog.setInterval(100);
        // The timer still fires while a modal box is open, because the box runs an event loop of
        // its own. Closing the box ends that loop and lets the interrupted event return.
        QObject::connect(&Watchdog, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            const auto* box = qobject_cast<QMessageBox*>(modal);
            Fault("a message box opened: " + (box ? Utf8(box->text()) : "?"));
            modal->close();
        });
        Watchdog.start();
    }

    void TearDown() override {
        // Stopped first, so that it cannot report a fault while the window is being taken down.
        Watchdog.stop();
        Application->DestroyForms();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        // The selection is global and outlives the form; it goes back to the first root and type
        // for whatever test comes next.
        SetRoot(0);
        SetChordType(0);
    }

    // Puts a recorder in front of the list's own change handler. The wrapper keeps a reference to
    // the list, which must therefore live as long as the form's handlers; Root and Chord are
    // members and do. The index is noted before the handler runs, so the record holds even if the
    // handler throws.
    void Track(TTrackedList& list) {
        TNotifyEvent handler = list.Box->List().OnChange;
        list.Box->List().OnChange = [&list, handler](TObject* sender) {
            list.Reported = list.Box->ItemIndex();
            list.Shown = list.Reported;
            handler(sender);
        };
    }

    // Keeps the first fault, since later ones may merely follow from it. The callers are inside
    // handlers or helpers that cannot end the test themselves, so Check reports it after the
    // event.
    void Fault(const std::string& what) {
        if (!Broken)
            Broken = what;
    }

    // The list whose drop-down is open, if any.
    TQtComboBox* OpenList() const {
        for (TQtComboBox* box : {QtComboBox(*Form1->ComboBox1), QtComboBox(*Form1->ComboBox2)})
            if (box->view()->isVisible())
                return box;
        return nullptr;
    }

    // The focus may rest on the box or on the line edit inside it; both count as the list. Null
    // when it is elsewhere.
    TQtComboBox* FocusedList() const {
        QWidget* focus = QApplication::focusWidget();
        for (TQtComboBox* box : {QtComboBox(*Form1->ComboBox1), QtComboBox(*Form1->ComboBox2)})
            if (focus == box || focus == box->lineEdit())
                return box;
        return nullptr;
    }

    // A name for the log. A box and its line edit share one name, and a widget not in the table is
    // given by its Qt class, so that an unexpected focus can still be identified.
    std::string Name(const QWidget* widget) const {
        if (!widget)
            return "nothing";
        const std::pair<const QWidget*, const char*> names[] = {
            {QtComboBox(*Form1->ComboBox1), "root list"},
            {QtComboBox(*Form1->ComboBox1)->lineEdit(), "root list"},
            {QtComboBox(*Form1->ComboBox2), "chord list"},
            {QtComboBox(*Form1->ComboBox2)->lineEdit(), "chord list"},
            {QtWidget(*Form1->Button1), "web button"},
            {QtWidget(*Form1->Button2), "play button"},
            {QtComboBox(*Form1->ComboBox1)->view(), "open root list"},
            {QtComboBox(*Form1->ComboBox2)->view(), "open chord list"},
            {QtWidget(*Form1->Image1), "picture"},
            {QtWidget(*Form1), "window"},
        };
        for (const auto& [known, name] : names)
            if (widget == known)
                return name;
        return widget->metaObject()->className();
    }

    // The line the log keeps after each event. A list appears as its field's text and its index,
    // so a field holding x with nothing selected reads "x" -1.
    std::string State() const {
        const auto list = [](const TTrackedList& list) {
            return "\"" + Utf8(list.Box->currentText()) + "\" " +
                   std::to_string(list.Box->ItemIndex());
        };
        std::string state = "root " + list(Root) + ", chord " + list(Chord) + ", focus " +
                            Name(QApplication::focusWidget());
        if (TQtComboBox* open = OpenList())
            state += ", " + Name(open) + " open at row " +
                     std::to_string(open->view()->currentIndex().row());
        return state;
    }

    // Draws one of the possible kinds in proportion to its weight. With weights 40, 100 and 20 the
    // total is 160; a pick of 45 passes the first kind, leaving 5, which falls within the second.
    // Possible must answer alike in both passes, or the pick would not fit the total. The total
    // must be above zero, which the kinds without a condition ensure.
    std::string Draw(const std::vector<TEventKind>& kinds) {
        int total = 0;
        for (const TEventKind& kind : kinds)
            if (!kind.Possible || kind.Possible())
                total += kind.Weight;
        int pick = Random.Below(total);
        for (const TEventKind& kind : kinds) {
            if (kind.Possible && !kind.Possible())
                continue;
            if (pick < kind.Weight)
                return kind.Perform();
            pick -= kind.Weight;
        }
        return "nothing";
    }

    std::string PressKey(const TKey& key) {
        keystrokes::Key(key.Key, key.Modifiers);
        return std::string("key ") + key.Name;
    }

    // The lambdas keep references to the table's entries and are stored for the whole test, so the
    // tables must have static lifetime, as FieldKeys and ListKeys do.
    template <std::size_t N> std::vector<TEventKind> KeyKinds(const TKey (&keys)[N]) {
        std::vector<TEventKind> kinds;
        for (const TKey& key : keys)
            kinds.push_back({key.Weight, {}, [this, &key] { return PressKey(key); }});
        return kinds;
    }

    // The expected press is set before the key goes out, judged by the focus at that moment, since
    // handling the key may move it. Each call passes a single character, so one press is the most
    // that can follow.
    std::string TypeCharacter(const QString& character) {
        // Space presses the focused button.
        if (character == " " && QApplication::focusWidget() == QtWidget(*Form1->Button1))
            ExpectedWeb = 1;
        if (character == " " && QApplication::focusWidget() == QtWidget(*Form1->Button2))
            ExpectedPlay = 1;
        keystrokes::Type(character);
        return "type \"" + Utf8(character) + "\"";
    }

    // Adds 0 to 94 to 0x20, which covers printable ASCII from the space to the tilde.
    std::string TypeAscii() { return TypeCharacter(QString(QChar(0x20 + Random.Below(95)))); }

    // The next character, in either case, of an item that the field's text can still become,
    // so that typing reaches every item, not only those that one character selects.
    std::string TypeTowardsItem() {
        const TQtComboBox* box = FocusedList();
        // Without a focused list the root items serve, and the character goes to whatever has the
        // focus.
        const QStringList& items = box == Chord.Box ? Chord.Items : Root.Items;
        QString typed;
        if (box) {
            const QLineEdit* field = box->lineEdit();
            // Typing replaces the selected text, so only what stands before the selection counts
            // as typed. With m7-5 in the field and -5 selected, that is m7.
            typed = field->hasSelectedText() ? field->text().left(field->selectionStart())
                                             : field->text();
        }
        QStringList reachable;
        for (const QString& item : items)
            if (item.size() > typed.size() && item.startsWith(typed, Qt::CaseInsensitive))
                reachable << item;
        // The text is a complete item that no longer one continues, or the start of none. Any
        // item's first character is then taken.
        if (reachable.isEmpty()) {
            reachable = items;
            typed.clear();
        }
        const QString& item = reachable[Random.Below(static_cast<int>(reachable.size()))];
        // The typed length is also the position of the character to come: after ad on the way to
        // add9 that is position 2, the second d.
        QString character = item.mid(typed.size(), 1);
        // One time in four the case is turned round, since matching ignores it; characters without
        // case stay as they are.
        if (Random.Below(4) == 0)
            character = character.isUpper() ? character.toLower() : character.toUpper();
        return TypeCharacter(character);
    }

    // Sends text as an input method does, without key events. Half the time it is a piece from
    // Commits, otherwise one to three printable ASCII characters. Its kind is possible only while
    // a list has the focus.
    std::string Commit() {
        QString text;
        if (Random.Below(2) == 0) {
            text = QString::fromUtf8(Random.Pick(Commits));
        } else {
            for (int n = 1 + Random.Below(3); n > 0; --n)
                text += QChar(0x20 + Random.Below(95));
        }
        QInputMethodEvent event;
        std::string done = "commit \"" + Utf8(text) + "\"";
        // Some input methods rewrite the character before the caret as they commit.
        if (Random.Below(8) == 0) {
            event.setCommitString(text, -1, 1);
            done += " over the character before the caret";
        } else {
            event.setCommitString(text);
        }
        keystrokes::SendToFocus(event);
        return done;
    }

    std::string Compose() {
        const QString text = QString::fromUtf8(Random.Pick(Compositions));
        // The composition grows by one character per event, as it does while someone types: な,
        // then なし.
        for (qsizetype length = 1; length <= text.size(); ++length) {
            QInputMethodEvent composing(text.left(length), {});
            keystrokes::SendToFocus(composing);
        }
        if (Random.Below(3) == 0) {
            // An event with neither composition nor commit text removes what was being composed
            // and enters nothing.
            QInputMethodEvent cancel(QString(), {});
            keystrokes::SendToFocus(cancel);
            return "compose \"" + Utf8(text) + "\" and cancel";
        }
        QInputMethodEvent commit;
        commit.setCommitString(text);
        keystrokes::SendToFocus(commit);
        return "compose and commit \"" + Utf8(text) + "\"";
    }

    // Sent straight to the widget and handled before the call returns. The event carries the
    // position in both the widget's and the screen's coordinates, so the two must agree.
    void Wheel(QWidget& widget, QPointF at, int delta) {
        QWheelEvent event(at, widget.mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&widget, &event);
    }

    std::string WheelOverList() {
        // Either list may be chosen, whether or not it has the focus.
        TTrackedList& list = Random.Below(2) == 0 ? Root : Chord;
        const int delta = Random.Pick(WheelDeltas);
        // Stays one pixel inside both edges: for a width of 100, x runs from 1 to 98.
        const QPointF at(1 + Random.Below(list.Box->width() - 2), list.Box->height() / 2.0);
        Wheel(*list.Box, at, delta);
        return "wheel " + std::to_string(delta) + " over the " + list.Name;
    }

    // The expected argument is ExpectedWeb or ExpectedPlay, set before the click so that Check
    // demands exactly one press. The random point keeps a pixel away from the edges.
    std::string ClickButton(const TButton* control, std::size_t& expected) {
        expected = 1;
        QWidget* button = QtWidget(*control);
        QTest::mouseClick(
            button, Qt::LeftButton, {},
            QPoint(1 + Random.Below(button->width() - 2), 1 + Random.Below(button->height() - 2)));
        return "click the " + Name(button);
    }

    std::string ClickField() {
        TTrackedList& list = Random.Below(2) == 0 ? Root : Chord;
        QLineEdit* field = list.Box->lineEdit();
        // Where the click falls decides where the caret goes, so x varies over the whole field
        // while y stays in the middle.
        const QPoint at(Random.Below(field->width()), field->height() / 2);
        QTest::mouseClick(field, Qt::LeftButton, {}, at);
        return "click the " + std::string(list.Name) + "'s field at x " + std::to_string(at.x());
    }

    // Through the window, as the window system delivers it: a click beside an open list closes
    // it.
    std::string ClickPicture() {
        // The point is in the window's coordinates, which relies on the picture lying in the
        // window's top left corner.
        const QPoint at(Random.Below(KeyboardWidth), Random.Below(KeyboardHeight));
        QTest::mouseClick(QtWidget(*Form1)->windowHandle(), Qt::LeftButton, {}, at);
        return "click the picture at " + std::to_string(at.x()) + "," + std::to_string(at.y());
    }

    std::string OpenWithMouse() {
        TTrackedList& list = Random.Below(2) == 0 ? Root : Chord;
        TQtComboBox& box = *list.Box;
        // Four pixels from the right edge is on the arrow rather than in the text field.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
        if (!box.view()->isVisible())
            Fault("a click on the arrow did not open the " + std::string(list.Name));
        return "open the " + std::string(list.Name) + " with the mouse";
    }

    std::string ClickItem(TQtComboBox& box) {
        QAbstractItemView* view = box.view();
        const QRect shown = view->viewport()->rect();
        std::vector<std::pair<int, QRect>> visible;
        for (int row = 0; row < box.count(); ++row) {
            // Cutting each row to the visible area drops rows scrolled out of sight and keeps the
            // visible strip of a partly shown one. In a view 100 pixels high, a row covering 90 to
            // 109 keeps 90 to 99, and the click lands at 94, still on the item.
            const QRect rect =
                view->visualRect(box.model()->index(row, box.modelColumn())).intersected(shown);
            if (!rect.isEmpty())
                visible.emplace_back(row, rect);
        }
        if (visible.empty()) {
            Fault("the open " + Name(&box) + " shows no item");
            return "click an item";
        }
        // ClickItem returns above when nothing is visible, so the number of choices here is at
        // least 1.
        const auto& [row, rect] =
            visible[static_cast<std::size_t>(Random.Below(static_cast<int>(visible.size())))];
        keystrokes::PointAndClick(*view, rect.center());
        return "click item " + std::to_string(row) + " of the open " + Name(&box);
    }

    // Typing into the open list goes to the field, as with the list closed.
    std::string TypeIntoOpenList(TQtComboBox& box, const QString& character) {
        keystrokes::Type(character);
        return "type \"" + Utf8(character) + "\" into the open " + Name(&box);
    }

    // The pointer over an item marks it, and Enter then takes it.
    std::string HoverItem(TQtComboBox& box) {
        QAbstractItemView* view = box.view();
        QWidget* viewport = view->viewport();
        const QPoint at(1 + Random.Below(viewport->width() - 2),
                        1 + Random.Below(viewport->height() - 2));
        // A move with no button held, which is what tells pointing at an item from dragging.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        // A point on no item gives row -1 in the log.
        return "point at row " + std::to_string(view->indexAt(at).row()) + " of the open " +
               Name(&box);
    }

    std::string WheelOverOpenList(TQtComboBox& box) {
        QWidget* viewport = box.view()->viewport();
        const int delta = Random.Pick(WheelDeltas);
        Wheel(*viewport, QPointF(viewport->width() / 2.0, viewport->height() / 2.0), delta);
        return "wheel " + std::to_string(delta) + " over the open " + Name(&box);
    }

    // The kinds for when both lists are closed. Their weights add up to 841 while a list has the
    // focus, so typing towards an item comes about 12 times in 100; without that focus Commit and
    // Compose drop out and 796 remain.
    std::vector<TEventKind> ClosedListEvents() {
        const auto listFocused = [this] { return FocusedList() != nullptr; };
        std::vector<TEventKind> kinds = KeyKinds(FieldKeys);
        kinds.insert(
            kinds.end(),
            {
                {40, {}, [this] { return TypeAscii(); }},
                {100, {}, [this] { return TypeTowardsItem(); }},
                {20, {}, [this] { return TypeCharacter(QString::fromUtf8(Random.Pick(Signs))); }},
                {20,
                 {},
                 [this] { return TypeCharacter(QString::fromUtf8(Random.Pick(WideCharacters))); }},
                {40, {}, [this] { return WheelOverList(); }},
                {30, listFocused, [this] { return Commit(); }},
                {15, listFocused, [this] { return Compose(); }},
                {8, {}, [this] { return ClickButton(Form1->Button1, ExpectedWeb); }},
                {30, {}, [this] { return ClickButton(Form1->Button2, ExpectedPlay); }},
                {30, {}, [this] { return ClickField(); }},
                {5, {}, [this] { return ClickPicture(); }},
                {10, {}, [this] { return OpenWithMouse(); }},
            });
        return kinds;
    }

    // The kinds for when a list is open, with weights adding up to 361. The actions dereference
    // OpenList, so they may be drawn only while a list is open, which RandomEvent makes sure of
    // just before drawing.
    std::vector<TEventKind> OpenListEvents() {
        std::vector<TEventKind> kinds = KeyKinds(ListKeys);
        kinds.insert(
            kinds.end(),
            {
                {20,
                 {},
                 [this] {
                     return TypeIntoOpenList(*OpenList(), QString(QChar(0x20 + Random.Below(95))));
                 }},
                {5,
                 {},
                 [this] {
                     return TypeIntoOpenList(*OpenList(), QString::fromUtf8(Random.Pick(Signs)));
                 }},
                {20, {}, [this] { return HoverItem(*OpenList()); }},
                {30, {}, [this] { return ClickItem(*OpenList()); }},
                {15, {}, [this] { return WheelOverOpenList(*OpenList()); }},
                {8, {}, [this] { return ClickPicture(); }},
            });
        return kinds;
    }

    std::string RandomEvent() {
        TQtComboBox* open = OpenList();
        // Expectations and counts are reset before the draw, because performing the event already
        // sets the former and raises the latter.
        ExpectedWeb = 0;
        ExpectedPlay = 0;
        WebBefore = WebPresses;
        PlayBefore = PlayPresses;
        return Draw(open ? OpenEvents : ClosedEvents);
    }

    // Compares the window with the record and returns the first difference in words, or nothing
    // when all agree. It must run after each event, as the expected presses hold for the last one
    // alone.
    std::optional<std::string> Check() {
        // A fault noted inside a handler comes first, being closer to the cause than the
        // differences it may lead to.
        if (Broken)
            return Broken;
        if (!Form1 || !QtWidget(*Form1)->isVisible())
            return "the window is gone";
        const QWidget* focus = QApplication::focusWidget();
        const TQtComboBox* open = OpenList();
        // An open list is a window of its own, so focus inside it counts as still being in the
        // program's window.
        if (!focus || (focus->window() != QtWidget(*Form1) &&
                       !(open && focus->window() == open->view()->window())))
            return "the focus left the window for " + Name(focus);

        for (const TTrackedList* list : {&Root, &Chord}) {
            const TQtComboBox& box = *list->Box;
            const std::string name = list->Name;
            // An editable combo box can add typed text to its items on Enter; count and texts
            // together show that the lists stay as they were.
            if (box.count() != list->Items.size())
                return "the " + name + " holds " + std::to_string(box.count()) + " items, not " +
                       std::to_string(list->Items.size());
            for (int i = 0; i < box.count(); ++i)
                if (box.itemText(i) != list->Items[i])
                    return "item " + std::to_string(i) + " of the " + name + " reads \"" +
                           Utf8(box.itemText(i)) + "\"";
            const int index = box.ItemIndex();
            // -1 stands for no selection, for instance when the field's text matches no item.
            if (index < -1 || index >= box.count())
                return "the " + name + "'s ItemIndex is " + std::to_string(index);
            // Shown moves only in the wrapper that Track installs, so any other value here means a
            // change that nobody was told of.
            if (index != list->Shown)
                return "the " + name + "'s ItemIndex went from " + std::to_string(list->Shown) +
                       " to " + std::to_string(index) + " without a change event";
            // Once the list is closed, its field shows the selected item.
            if (open || index < 0)
                continue;
            // Case is ignored because the field may keep the letters as they were typed, while the
            // item has its own spelling.
            if (box.currentText().compare(list->Items[index], Qt::CaseInsensitive) != 0)
                return "the closed " + name + " shows \"" + Utf8(box.currentText()) +
                       "\" with item " + std::to_string(index) + " selected";
        }
        if (RootIndex != Root.Reported || ChordIndex != Chord.Reported)
            return "the model holds root " + std::to_string(RootIndex) + ", chord " +
                   std::to_string(ChordIndex) + " but the lists reported " +
                   std::to_string(Root.Reported) + ", " + std::to_string(Chord.Reported);

        const TPicture& picture = Form1->Image1->Picture();
        // Checked ahead of the content: a wrong scale would also make the comparison below fail,
        // with a misleading report.
        if (picture.Scale != QtWidget(*Form1)->devicePixelRatioF())
            return "the picture is at scale " + std::to_string(picture.Scale);
        if (picture != Drawn(Root.Reported, Chord.Reported))
            return "the picture is not that of root " + std::to_string(Root.Reported) + ", chord " +
                   std::to_string(Chord.Reported) + ": it shows " + Shown(picture);

        const std::vector<std::uint32_t>& messages = Midi.Recording->Messages;
        // CheckedMessages keeps its place between calls, so each message is looked at once instead
        // of all of them after every event.
        for (; CheckedMessages < messages.size(); ++CheckedMessages)
            if (!IsAllowedMessage(messages[CheckedMessages]))
                return "MIDI message " + Hex(messages[CheckedMessages]) + " was sent";
        // The wrapper around Play has counted every message due, so a surplus came from somewhere
        // else, such as a list change.
        if (messages.size() != PlayedMessages)
            return std::to_string(messages.size() - PlayedMessages) +
                   " MIDI messages were sent outside Play";
        // One output serves the form for its whole life; choosing chords or playing them must not
        // reopen it.
        if (Midi.Recording->Opened != 1 || Midi.Recording->Closed != 0)
            return "the MIDI output was opened " + std::to_string(Midi.Recording->Opened) +
                   " times and closed " + std::to_string(Midi.Recording->Closed) + " times";

        for (; CheckedUrls < Urls.Opened.size(); ++CheckedUrls)
            if (Urls.Opened[CheckedUrls] != QUrl(QStringLiteral("http://harmodex.example/")))
                return "the web button opened " + Utf8(Urls.Opened[CheckedUrls].toString());
        // Totals are compared, which catches a press that opened no page as well as a page opened
        // without a press.
        if (Urls.Opened.size() != WebPresses)
            return std::to_string(WebPresses) + " web presses opened " +
                   std::to_string(Urls.Opened.size()) + " pages";

        // The difference must match exactly, so presses nobody asked for fail too. If an arrow key
        // takes the count from 3 to 4 with 0 expected, the difference of 1 is reported.
        if (WebPresses - WebBefore != ExpectedWeb)
            return "the web button was pressed " + std::to_string(WebPresses - WebBefore) +
                   " times, not " + std::to_string(ExpectedWeb);
        if (PlayPresses - PlayBefore != ExpectedPlay)
            return "the play button was pressed " + std::to_string(PlayPresses - PlayBefore) +
                   " times, not " + std::to_string(ExpectedPlay);
        return std::nullopt;
    }

    // Finds out which chord a wrong picture shows by comparing it with the bare keyboard and then
    // with every chord. It may have to draw them all, which is acceptable as it runs only once
    // Check has found a mismatch.
    std::string Shown(const TPicture& picture) {
        if (picture == Drawn(-1, -1))
            return "the bare keyboard";
        for (int root = 0; root < RootCount; ++root)
            for (int type = 0; type < ChordTypeCount; ++type)
                if (picture == Drawn(root, type))
                    return "root " + std::to_string(root) + ", chord " + std::to_string(type);
        return "no chord";
    }

    // Draws each reference picture once and keeps it, since Check needs one after every event. The
    // returned reference stays valid because a map's entries do not move when others are added.
    // The key leaves out the scale, which must therefore stay the same throughout the test.
    const TPicture& Drawn(int root, int type) {
        auto [at, added] = Pictures.try_emplace({root, type});
        if (added) {
            at->second = DrawnChord(root, type, QtWidget(*Form1)->devicePixelRatioF());
        }
        return at->second;
    }

    TRecordDefaultMidiOutput Midi;
    TUrlCatcher Urls;
    QTimer Watchdog;
    // The seed here is a placeholder; the test puts in the real generator before the first draw.
    TRandom Random{0};
    TTrackedList Root, Chord;
    std::optional<std::string> Broken;
    std::size_t WebPresses = 0, PlayPresses = 0, WebBefore = 0, PlayBefore = 0;
    std::size_t ExpectedWeb = 0, ExpectedPlay = 0;
    std::size_t PlayedMessages = 0, CheckedMessages = 0, CheckedUrls = 0;
    std::map<std::pair<int, int>, TPicture> Pictures;
    // Both tables are built with the fixture, before SetUp creates the form. The actions must
    // therefore look up Form1 and its controls when they run, not when the table is made.
    std::vector<TEventKind> ClosedEvents = ClosedListEvents();
    std::vector<TEventKind> OpenEvents = OpenListEvents();
};

TEST_F(RandomInteraction, EveryEventKeepsListsModelPictureAndOutputInStep) {
    const std::optional<std::uint32_t> seed = FromEnvironment("HARMODEX_RANDOM_SEED", DefaultSeed);
    const std::optional<std::uint32_t> events =
        FromEnvironment("HARMODEX_RANDOM_EVENTS", DefaultEvents);
    // Tests whether both values are present, not whether they differ from zero, so 0 is a valid
    // seed.
    ASSERT_TRUE(seed && events) << "HARMODEX_RANDOM_SEED and HARMODEX_RANDOM_EVENTS take numbers";
    Random = TRandom(*seed);
    // Recorded with the test's results, so that a passing run also tells which sequence it
    // covered.
    RecordProperty("seed", std::to_string(*seed));

    std::deque<std::string> log;
    for (std::uint32_t n = 1; n <= *events; ++n) {
        const std::string done = RandomEvent();
        // Lets posted events and due timers finish, so that the state is read once the window has
        // settled.
        QCoreApplication::processEvents();
        // Logged before Check, so that a report includes the event that failed. When event 21 is
        // added, the first one drops out.
        log.push_back("#" + std::to_string(n) + " " + done + " -> " + State());
        if (log.size() > LoggedEvents)
            log.pop_front();
        const std::optional<std::string> failure = Check();
        if (!failure)
            continue;
        std::string last;
        for (const std::string& line : log)
            last += "  " + line + "\n";
        // Stops at the first failure. The same seed draws the same sequence, so running again with
        // n as the number of events ends on the one that failed.
        FAIL() << "After event " << n << " of " << *events << " with seed " << *seed << ": "
               << *failure << "\nThe last events:\n"
               << last << "Run them again with\n  HARMODEX_RANDOM_SEED=" << *seed
               << " HARMODEX_RANDOM_EVENTS=" << n << " QT_QPA_PLATFORM=offscreen " << ProgramPath;
    }
}

// The handler that was installed before; WithoutOffscreenWarnings passes on to it whatever it does
// not drop.
QtMessageHandler QtMessages = nullptr;

// The offscreen platform warns on every opening of a list that it can neither raise nor grab.
void WithoutOffscreenWarnings(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    // Matched by the start of the text, so other warnings still appear.
    if (message.startsWith(QStringLiteral("This plugin does not support")))
        return;
    // Null until main has stored the earlier handler, which a message arriving during installation
    // would find.
    if (QtMessages)
        QtMessages(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window, so it is done before an application is created and works
    // without a display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    ProgramPath = argv[0];
    // Installed before the application, so that messages from its start pass through the filter as
    // well.
    QtMessages = qInstallMessageHandler(WithoutOffscreenWarnings);
    // Must exist before any widget and outlive the tests, which is why it is a local of main.
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Harmodex");
    return RUN_ALL_TESTS();
}
