#pragma once

// A desktop portal's file chooser on the test's session bus, on a connection
// of its own, answering every request with the files the test set (or as
// cancelled when none). The real portal needs a person at its dialog.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

class TestPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    TestPortal() : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-portal"))) {
        _running = _bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                       QDBusConnection::ExportAllSlots) &&
                   _bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~TestPortal() override {
        _bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-portal"));
    }

    bool running() const { return _running; }
    // What the chooser answers; empty: the person cancels.
    QStringList files;
    // What the requests asked: method and options.
    QList<QPair<QString, QVariantMap>> requests;

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString &, const QString &, const QVariantMap &options, const QDBusMessage &call) {
        return answer(QStringLiteral("OpenFile"), options, call);
    }
    QDBusObjectPath SaveFile(const QString &, const QString &, const QVariantMap &options, const QDBusMessage &call) {
        return answer(QStringLiteral("SaveFile"), options, call);
    }

private:
    QDBusObjectPath answer(const QString &method, const QVariantMap &options, const QDBusMessage &call) {
        requests.append({method, options});
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
                               options.value(QStringLiteral("handle_token")).toString();
        QStringList uris;
        for (const QString &file : files)
            uris.append(QUrl::fromLocalFile(file).toString());
        QDBusMessage response =
            QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << uint(uris.isEmpty() ? 1 : 0) << QVariantMap{{QStringLiteral("uris"), uris}};
        _bus.send(response);
        return QDBusObjectPath(handle);
    }

    QDBusConnection _bus;
    bool _running = false;
};
