#pragma once

#include <QObject>
#include <QString>

namespace toolkit {

// Control keys are object names, so tests and the accessibility tree find a
// control by its key.
template <typename W>
W *keyed(W *widget, const QString &key) {
    widget->setObjectName(key);
    return widget;
}

template <typename W = QObject>
W *findByKey(const QObject *root, const QString &key) {
    return root->findChild<W *>(key);
}

} // namespace toolkit
