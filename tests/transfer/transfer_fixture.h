#pragma once

#include "api/api_client.h"
#include "api_failure.h"
#include "attachment_routes.h"
#include "crypto/bytes_source.h"
#include "crypto/file_cipher.h"
#include "crypto/file_stream.h"
#include "crypto/secure_random.h"
#include "fake_clock.h"
#include "files_support.h"
#include "run_task.h"
#include "service_fixture.h"

#include <QTcpServer>

// A client of the loopback service with a virtual clock for its cache of
// direct addresses, a file key, and helpers to seal, store and find files.
class TransferTest : public ServiceTest {
protected:
    TransferTest() : client(service.baseUrl(), false, clock) { client.token = token; }

    AttachmentStore &store() { return service.attachments(); }

    // The sealed file of a plaintext, as an upload would send it.
    QByteArray seal(const QByteArray &plain) {
        return runTask(files_support::collect(FileStream::sealStream(key, std::make_shared<BytesSource>(plain))));
    }

    // Opens a new sealed stream of the plaintext at each call; counts the calls.
    ApiClient::OpenStream opener(QByteArray plain) {
        return [this, plain] {
            ++opens;
            return FileStream::sealStream(key, std::make_shared<BytesSource>(plain));
        };
    }

    // A completed attachment holding these bytes, as if uploaded earlier.
    qint64 storeFile(const QByteArray &bytes) {
        return store().addFile(conversationId, userId, QStringLiteral("document"), bytes).id;
    }

    // The logged requests whose path starts with the prefix.
    std::vector<ServiceRequest> requestsUnder(const QString &prefix) const {
        std::vector<ServiceRequest> found;
        for (const auto &request : service.requests())
            if (request.path.startsWith(prefix))
                found.push_back(request);
        return found;
    }

    // An address on 127.0.0.1 where nobody listens.
    static QString closedAddress() {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        return QStringLiteral("http://127.0.0.1:%1/storage/upload/1/x").arg(closed.serverPort());
    }

    FakeClock clock;
    ApiClient client;
    const QByteArray key = secureRandomBytes(32);
    int opens = 0;
};

