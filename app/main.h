// SPDX-License-Identifier: MIT
#pragma once

#include "platform/combobox.h"
#include "platform/controls.h"

#include <QString>

// The address of the product's support site.
inline const QString SupportAddress = QStringLiteral("http://harmodex.example/");

// The one window: the keyboard picture, the root and chord-type lists, the web and play buttons.
class TForm1 : public TForm {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    TImage* Image1;
    TComboBox* ComboBox1;
    TComboBox* ComboBox2;
    TButton* Button1;
    TButton* Button2;

    void FormCreate(QObject* Sender);
    void DrayKey();
    void ComboBox1Change(QObject* Sender);
    void ComboBox2Change(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void FormDestroy(QObject* Sender);
};

extern TForm1* Form1;
