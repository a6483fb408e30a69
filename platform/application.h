// SPDX-License-Identifier: MIT
#pragma once

#include "platform/controls.h"

#include <QString>
#include <exception>
#include <memory>

class QApplication;

// The silent exception: it ends a handler without any message.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// The application object: the Qt application, the main form and the event loop.
class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Creates the Qt application. The program ignores its command line, so Qt never sees it.
    void Initialize();

    // The program's name in the task bar and the caption of its message boxes.
    void SetTitle(const QString& title);
    const QString& Title() const { return TitleText; }

    // Creates a form into `form`, which refers to it already while its OnCreate handler runs.
    // The first form created is the main form; the application object owns it.
    template <class Form> void CreateForm(Form*& form) {
        auto created = std::make_unique<Form>();
        form = created.get();
        created->Create();
        AddForm(std::move(created));
    }

    // Shows the main form and handles events until it is closed; then destroys the forms.
    int Run();

    // Shows what an exception that left an event handler says; EAbort shows nothing.
    void HandleException(std::exception_ptr error);

    TForm* MainForm() const { return Main.get(); }

    // Hidden first, then its OnDestroy handler, then freed.
    void DestroyForms();

private:
    void AddForm(std::unique_ptr<TForm> form);

    std::unique_ptr<QApplication> Qt;
    std::unique_ptr<TForm> Main;
    QString TitleText;
};

extern TApplication* Application;

// The text of an error message as shown: a period is added when the last character sorts
// after ".".
QString ErrorMessageText(const QString& message);
