// SPDX-License-Identifier: MIT
#pragma once

#include "platform/controls.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

// The silent exception: it ends a handler without any message.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

class TApplicationPeer;

// The application object: the desktop's application, the main form and the event loop.
class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Sets up the desktop's application. The program ignores its command line, so the toolkit
    // never sees it. False when there is no desktop to show a window on.
    bool Initialize();

    // The program's name in the task bar and the caption of its message boxes.
    void SetTitle(std::string_view title);
    const std::string& Title() const { return TitleText; }
    // The name the desktop knows the program by (its desktop entry); not every desktop has one.
    void SetDesktopName(std::string_view name);

    // Creates a form into `form`, which refers to it already while its OnCreate handler runs
    // and is cleared again should the construction fail. The first form created is the main
    // form; the application object owns it.
    template <class Form> void CreateForm(Form*& form) {
        try {
            auto created = std::make_unique<Form>();
            form = created.get();
            created->Create();
            AddForm(std::move(created));
        } catch (...) {
            form = nullptr;
            throw;
        }
    }

    // Shows the main form and handles events until it is closed; then destroys the forms.
    int Run();

    // Shows what an exception that left an event handler says; EAbort shows nothing.
    void HandleException(std::exception_ptr error);

    TForm* MainForm() const { return Main.get(); }

    // Hidden first, then its OnDestroy handler, then freed.
    void DestroyForms();

    TApplicationPeer& Peer() const { return *PeerObject; }

private:
    void AddForm(std::unique_ptr<TForm> form);
    // The backend's message box: the text, captioned with the title, error icon and OK.
    void ShowError(const std::string& text);

    std::unique_ptr<TApplicationPeer> PeerObject;
    std::unique_ptr<TForm> Main;
    std::string TitleText;
};

extern TApplication* Application;

// Runs the event loop of `application` and returns what the program ends with. On the web the
// page runs the handlers after main has ended, and the way main ends there destroys what it
// holds: the application is let go instead, and lives on with the page.
inline int RunApplication(std::unique_ptr<TApplication> application) {
#ifdef __EMSCRIPTEN__
    return application.release()->Run();
#else
    return application->Run();
#endif
}

// The text of an error message as shown: a period is added when the last character sorts
// after ".".
std::string ErrorMessageText(std::string_view message);

// The parts that are the same on every desktop. They are inline, so that the shared library
// of toolkit-free code never calls into a backend.

inline void RunHandler(const TNotifyEvent& handler, TObject* sender);

inline void TForm::Create() {
    RunHandler(OnCreate, this);
}

inline void TForm::Destroy() {
    if (Destroyed)
        return;
    Destroyed = true;
    RunHandler(OnDestroy, this);
}

inline std::vector<TControl*> TForm::TabChain() const {
    std::vector<TControl*> chain;
    for (TControl* control : Placed)
        if (control->TabOrder() >= 0)
            chain.push_back(control);
    std::stable_sort(chain.begin(), chain.end(), [](const TControl* a, const TControl* b) {
        return a->TabOrder() < b->TabOrder();
    });
    return chain;
}

inline void TApplication::AddForm(std::unique_ptr<TForm> form) {
    if (!Main)
        Main = std::move(form);
}

inline void TApplication::DestroyForms() {
    if (!Main)
        return;
    Main->Hide();
    Main->Destroy();
    Main.reset();
}

inline void TApplication::HandleException(std::exception_ptr error) {
    std::string message = "Unknown error";
    try {
        // Empty for an error that is no C++ exception: on the web, one the browser threw.
        if (error)
            std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    ShowError(ErrorMessageText(message));
}

// Runs a handler, if one is set. An exception that leaves it is shown by the application
// object, and the event loop goes on.
inline void RunHandler(const TNotifyEvent& handler, TObject* sender) {
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (...) {
        if (Application)
            Application->HandleException(std::current_exception());
    }
}
