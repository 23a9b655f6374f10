#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <optional>

// One request to the desktop portal: a call that answers a request handle,
// then the Response signal of that handle.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // Calls the method of the portal's interface with the arguments and the
    // options (a handle token is added) and answers the results; none when
    // the person cancelled. Raises when the portal fails.
    static QCoro::Task<std::optional<QVariantMap>> run(QString interface, QString method, QVariantList arguments,
                                                      QVariantMap options);

Q_SIGNALS:
    void answered();

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);

private:
    bool _listen(const QString &handle);

    std::optional<uint> _response;
    QVariantMap _results;
};
