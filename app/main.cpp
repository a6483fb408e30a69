// SPDX-License-Identifier: MIT
#include "main.h"

#include "chord/chord.h"
#include "keyboard/keyboard.h"
#include "midi/midi.h"
#include "platform/shell.h"

TForm1* Form1 = nullptr;

namespace {

// The window's font is MS PGothic. Where it is missing, the first installed of the Japanese
// fonts of Windows, then IPAPGothic, which has the same metrics, then other Japanese fonts.
const TFont WindowFont{
    {"ＭＳ Ｐゴシック", "MS PGothic", "Yu Gothic UI", "Meiryo UI", "Meiryo", "IPAPGothic",
     "IPAexGothic", "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic"},
    12,
    TFontCharset::ShiftJis,
};

} // namespace

TForm1::TForm1()
    : Image1(Add<TImage>()), ComboBox1(Add<TComboBox>()), ComboBox2(Add<TComboBox>()),
      Button1(Add<TButton>()), Button2(Add<TButton>()) {
    SetCaption("Harmodex");
    SetPosition(245, 183);
    // The window sizes itself to its controls and cannot be resized by dragging.
    SetClientSize(246, 136);
    SetFont(WindowFont);

    Image1->SetBounds(0, 0, KeyboardWidth, KeyboardHeight);
    ComboBox1->SetBounds(0, 90, 116, 20);
    ComboBox1->SetTabOrder(0);
    ComboBox1->SetItems(RootNames);
    ComboBox1->SetItemIndex(0);
    ComboBox1->SetAccessibleName("根音");
    ComboBox2->SetBounds(120, 90, 126, 20);
    ComboBox2->SetTabOrder(1);
    ComboBox2->SetItems(ChordTypeNames);
    ComboBox2->SetText(ChordTypeNames[0]);
    ComboBox2->SetAccessibleName("コードの種類");
    Button1->SetBounds(120, 110, 126, 26);
    Button1->SetTabOrder(2);
    Button1->SetCaption("WEB（サポート）");
    Button2->SetBounds(0, 110, 116, 26);
    Button2->SetTabOrder(3);
    Button2->SetCaption("MIDIで聞く");

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
    ComboBox1->OnChange = [this](TObject* sender) { ComboBox1Change(sender); };
    ComboBox2->OnChange = [this](TObject* sender) { ComboBox2Change(sender); };
    Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate(TObject*) {
    OpenMidiOut();
    DrayKey();
}

void TForm1::DrayKey() {
    DrawKeyboard(Image1->Canvas(), Image1->Width(), Image1->Height());
    // A screen reader hears the chord the picture shows.
    Image1->SetAccessibleName(ChordName(RootIndex, ChordIndex));
    Image1->SetAccessibleDescription(ChordToneNames(RootIndex, ChordIndex));
}

void TForm1::ComboBox1Change(TObject*) {
    SetRoot(ComboBox1->ItemIndex());
    DrayKey();
}

void TForm1::ComboBox2Change(TObject*) {
    SetChordType(ComboBox2->ItemIndex());
    DrayKey();
}

void TForm1::Button1Click(TObject*) {
    OpenWebAddress(Form1, SupportAddress);
}

void TForm1::Button2Click(TObject*) {
    PlayChord();
}

void TForm1::FormDestroy(TObject*) {
    CloseMidiOut();
}
