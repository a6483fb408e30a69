// SPDX-License-Identifier: MIT
#include "application.h"

#include "events.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

TApplication* Application = nullptr;

namespace {
// Qt keeps references to these for the life of the application.
int QtArgc = 1;
char QtProgramName[] = "harmodex";
char* QtArgv[] = {QtProgramName, nullptr};
} // namespace

TApplication::TApplication() {
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {
    if (QApplication::instance())
        return;
    Qt = std::make_unique<QApplication>(QtArgc, QtArgv);
    // Qt's own texts (context menus, message box buttons) in the desktop's language.
    auto* translator = new QTranslator(Qt.get());
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

void TApplication::SetTitle(const QString& title) {
    TitleText = title;
    QGuiApplication::setApplicationDisplayName(title);
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    if (!Main)
        Main = std::move(form);
}

int TApplication::Run() {
    if (!Main)
        return 0;
    Main->show();
    const int status = QApplication::exec();
    DestroyForms();
    return status;
}

void TApplication::DestroyForms() {
    if (!Main)
        return;
    Main->hide();
    Main->Destroy();
    Main.reset();
}

QString ErrorMessageText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.'))
        return message + QChar('.');
    return message;
}

void TApplication::HandleException(std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    QMessageBox box(QMessageBox::Critical, TitleText, ErrorMessageText(message), QMessageBox::Ok,
                    Main.get());
    box.exec();
}

void RunHandler(const TNotifyEvent& handler, QObject* sender) {
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (...) {
        if (Application)
            Application->HandleException(std::current_exception());
    }
}
