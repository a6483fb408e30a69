// SPDX-License-Identifier: MIT
#include "main.h"
#include "platform/application.h"

#include <QGuiApplication>
#include <QIcon>

int main() {
    TApplication application;
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Harmodex"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.harmodex.Harmodex"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/harmodex.png")));
    Application->CreateForm(Form1);
    return Application->Run();
}
