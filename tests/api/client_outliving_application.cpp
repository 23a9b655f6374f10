// A program whose HTTP client outlives its application object, as the
// client's core does (it lives until the process ends): it sends requests to
// the address it is given, ends its application once its standard input
// closes, and only then lets its client go. It reports how many requests had
// ended by the time the application was gone; the sanitizer's leak check at
// its exit tells whether anything of the requests stayed behind.
#include "api/network_http_client.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

QCoro::Task<> awaitFailure(HttpClient &client, HttpRequest request, int &ended) {
    try {
        co_await client.send(std::move(request));
    } catch (const HttpTransportError &) {
        ++ended;
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SERVICE_URL\n", argv[0]);
        return 2;
    }
    std::unique_ptr<NetworkHttpClient> client;
    std::vector<QCoro::Task<>> requests;
    int ended = 0;
    auto application = std::make_unique<QCoreApplication>(argc, argv);
    const QString base = QString::fromLocal8Bit(argv[1]);
    client = std::make_unique<NetworkHttpClient>();
    for (int i = 0; i < 2; ++i) {
        requests.push_back(awaitFailure(*client, {.method = "GET", .url = QUrl(base + "/download")}, ended));
        requests.push_back(awaitFailure(
            *client, {.method = "PUT", .url = QUrl(base + "/upload"), .body = QByteArray(100, 'u')}, ended));
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QCoreApplication::exec();
    input.setEnabled(false);
    application.reset();
    std::printf("ended with the application: %d of %zu\n", ended, requests.size());
    std::fflush(stdout);
    client.reset();
    return 0;
}
