#pragma once

#include "platform/update_service.h"

#include <QPointer>
#include <QWidget>

// What the update service asks of a screen, answered by the widgets of the
// page that asked: its dialogs, snack bars and the desktop's browser.
class PageUpdateView : public UpdateView {
public:
    explicit PageUpdateView(QWidget *page);

    bool attached() const override;
    QString text(const QString &key, const QHash<QString, QString> &parameters = {}) const override;
    QCoro::Task<bool> ask(QString title, QString body, QString later, QString install) override;
    void showProgress(QString label) override;
    void closeProgress() override;
    void showSnack(QString message) override;
    QCoro::Task<> openInBrowser(QUrl url) override;
    QCoro::Task<> showFile(QString path) override;

private:
    QPointer<QWidget> _page;
    QPointer<QWidget> _progress;
};
