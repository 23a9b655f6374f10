// The loopback service as a program, for running the client locally:
//   loopback-service [--port N]   (N = 0 picks a free port)
#include "loopback_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <iostream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Velmora loopback service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.process(app);

    bool ok = false;
    const auto port = parser.value(portOption).toUShort(&ok);
    if (!ok) {
        std::cerr << "loopback-service: --port needs a number from 0 to 65535\n";
        return 2;
    }
    LoopbackService service;
    if (!service.listen(port)) {
        std::cerr << "loopback-service: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    // A demo account, so that the service can be tried by hand. Its token is
    // valid for this run only.
    const auto demo = service.createUser(QStringLiteral("demo"));
    const auto token = service.createToken(demo).toStdString();
    const auto base = service.baseUrl().toStdString();
    std::cout << "Loopback service listening on " << base << '\n'
              << "Demo user \"demo\" (id " << demo << "), bearer token for this run: " << token << '\n'
              << "Try: curl -H 'Authorization: Bearer " << token << "' " << base << "/api/me" << std::endl;
    return app.exec();
}
