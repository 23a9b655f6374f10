// The loopback service as a program, for running the client locally:
//   loopback-service [--port N] [--data DIR] [--mailbox FILE]
// N = 0 picks a free port. With --data the service keeps its data in DIR
// across restarts: it saves a moment after each change, off the answer's
// path, and once more when it ends on SIGTERM, SIGINT or SIGHUP. Mails go to
// the console and to the mailbox file.
#include "data_folder.h"
#include "demo_accounts.h"
#include "loopback_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <iostream>
#include <optional>

#include <sys/signalfd.h>

namespace {

// A new folder that only this user can enter, under the runtime folder.
std::optional<QString> privateFolder() {
    QTemporaryDir folder(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                         QStringLiteral("/quorin-loopback-XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    folder.setAutoRemove(false);
    return folder.path();
}

// The signals that end a run, taken as events of the loop instead of killing
// the process. Blocked before any thread starts, so every thread inherits it.
sigset_t endingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, signal);
    return signals;
}

// Quits the application's loop when one of the ending signals arrives.
bool quitOnEndingSignals(QCoreApplication &app, const sigset_t &signals) {
    const int descriptor = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (descriptor < 0)
        return false;
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return true;
}

int fail(const std::string &message) {
    std::cerr << "loopback-service: " << message << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    const sigset_t signals = endingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    QCoreApplication app(argc, argv);
    if (!quitOnEndingSignals(app, signals))
        return fail("cannot take the ending signals");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Velmora loopback service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Folder that keeps the service's data across restarts."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption mailboxOption(QStringLiteral("mailbox"),
                                           QStringLiteral("File the mails are appended to."), QStringLiteral("FILE"));
    parser.addOptions({portOption, dataOption, mailboxOption});
    parser.process(app);

    bool ok = false;
    const auto port = parser.value(portOption).toUShort(&ok);
    if (!ok) {
        std::cerr << "loopback-service: --port needs a number from 0 to 65535\n";
        return 2;
    }
    LoopbackService service;
    std::optional<DataFolder> data;
    if (parser.isSet(dataOption)) {
        data.emplace(QDir(parser.value(dataOption)).absolutePath());
        if (const auto error = data->open(); error)
            return fail(error->toStdString());
        if (const auto error = data->load(service); error)
            return fail(error->toStdString());
    }
    if (!service.listen(port))
        return fail("cannot listen on 127.0.0.1:" + std::to_string(port));

    QString mailbox;
    if (parser.isSet(mailboxOption)) {
        mailbox = parser.value(mailboxOption);
    } else if (data) {
        mailbox = data->path() + QStringLiteral("/mailbox.txt");
    } else {
        const auto folder = privateFolder();
        if (!folder)
            return fail("cannot make a private folder for the mailbox");
        mailbox = *folder + QStringLiteral("/mailbox.txt");
    }
    mailbox = QFileInfo(mailbox).absoluteFilePath();
    if (!service.mailbox().appendTo(mailbox))
        return fail("cannot write the mailbox " + mailbox.toStdString());
    service.mailbox().printOnConsole(true);

    const std::vector<DemoAccount> demo = prepareDemoAccounts(service);
    const auto save = [&service, &data] {
        if (const auto error = data->save(service); error)
            std::cerr << "loopback-service: " << error->toStdString() << std::endl;
    };
    QTimer saveSoon;
    if (data) {
        if (const auto error = data->save(service); error)
            return fail(error->toStdString());
        // One save for a burst of changes, after their answers went out.
        saveSoon.setSingleShot(true);
        saveSoon.setInterval(200);
        QObject::connect(&saveSoon, &QTimer::timeout, save);
        service.onChange([&saveSoon] {
            if (!saveSoon.isActive())
                saveSoon.start();
        });
    }

    std::cout << "Loopback service listening on " << service.baseUrl().toStdString() << '\n'
              << "Mailbox: " << mailbox.toStdString() << '\n';
    for (const DemoAccount &account : demo)
        std::cout << "Demo account: " << account.email.toStdString() << " password: " << account.password.toStdString()
                  << '\n';
    std::cout << std::flush;
    const int status = app.exec();
    if (data)
        save();
    return status;
}
