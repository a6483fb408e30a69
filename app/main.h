// SPDX-License-Identifier: MIT
#pragma once

#include "platform/controls.h"

#include <string_view>

// The address of the product's support site.
inline constexpr std::string_view SupportAddress = "http://harmodex.example/";

// The one window: the keyboard picture, the root and chord-type lists, the web and play buttons.
class TForm1 : public TForm {
public:
    TForm1();
    ~TForm1() override;

    TImage* Image1;
    TComboBox* ComboBox1;
    TComboBox* ComboBox2;
    TButton* Button1;
    TButton* Button2;

    void FormCreate(TObject* Sender);
    void DrayKey();
    void ComboBox1Change(TObject* Sender);
    void ComboBox2Change(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void FormDestroy(TObject* Sender);
};

extern TForm1* Form1;
