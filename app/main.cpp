// SPDX-License-Identifier: MIT
#include "main.h"

#include "chord/chord.h"
#include "keyboard/keyboard.h"
#include "midi/midi.h"
#include "platform/shell.h"
#include "platform/text.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

TForm1* Form1 = nullptr;

namespace {

// The window's font is MS PGothic; where it is missing, IPAPGothic has the same metrics, then
// other Japanese fonts. Only installed families are asked for: fontconfig maps the missing
// names to a Latin font here, and looking up fallbacks for each of them slows start-up.
QFont WindowFont() {
    QFont font;
    QStringList families;
    for (const char* family : {"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPAexGothic",
                               "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic"})
        if (QFontDatabase::hasFamily(QString::fromUtf8(family)))
            families << QString::fromUtf8(family);
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setPixelSize(12);
    return font;
}
} // namespace

TForm1::TForm1()
    : Image1(new TImage(this)), ComboBox1(new TComboBox(this)), ComboBox2(new TComboBox(this)),
      Button1(new TButton(QStringLiteral("WEB（サポート）"), this)),
      Button2(new TButton(QStringLiteral("MIDIで聞く"), this)) {
    setWindowTitle(QStringLiteral("Harmodex"));
    setFont(WindowFont());
    Image1->setGeometry(0, 0, KeyboardWidth, KeyboardHeight);
    ComboBox1->setGeometry(0, 90, 116, 20);
    ComboBox2->setGeometry(120, 90, 126, 20);
    Button1->setGeometry(120, 110, 126, 26);
    Button2->setGeometry(0, 110, 116, 26);

    ComboBox1->SetItems(FromUtf8(RootNames));
    ComboBox1->SetItemIndex(0);
    ComboBox2->SetItems(FromUtf8(ChordTypeNames));
    ComboBox2->SetText(FromUtf8(ChordTypeNames[0]));

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Button1);
    setTabOrder(Button1, Button2);

    // The window sizes itself to its controls and cannot be resized by dragging.
    setFixedSize(246, 136);
    move(245, 183);

    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnDestroy = [this](QObject* sender) { FormDestroy(sender); };
    ComboBox1->OnChange = [this](QObject* sender) { ComboBox1Change(sender); };
    ComboBox2->OnChange = [this](QObject* sender) { ComboBox2Change(sender); };
    Button1->OnClick = [this](QObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](QObject* sender) { Button2Click(sender); };
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate(QObject*) {
    OpenMidiOut();
    DrayKey();
}

void TForm1::DrayKey() {
    DrawKeyboard(Image1->Canvas(), Image1->Width(), Image1->Height());
}

void TForm1::ComboBox1Change(QObject*) {
    SetRoot(ComboBox1->ItemIndex());
    DrayKey();
}

void TForm1::ComboBox2Change(QObject*) {
    SetChordType(ComboBox2->ItemIndex());
    DrayKey();
}

void TForm1::Button1Click(QObject*) {
    OpenWebAddress(SupportAddress);
}

void TForm1::Button2Click(QObject*) {
    PlayChord();
}

void TForm1::FormDestroy(QObject*) {
    CloseMidiOut();
}
