#pragma once

#include "api/my_storage.h"
#include "l10n/translator.h"
#include "widgets/settings_page.h"

#include <QCoroTask>
#include <QList>
#include <QSet>

#include <optional>

class AppState;
class QLabel;
class QToolButton;

// The files the account stores on the service, a page of 100 at a time, with
// a kind filter and a sort; the selected files are deleted in slices of 500,
// and one file at a time is saved to the device.
class MyFilesPage : public SettingsScaffold {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    static constexpr int kDeleteSlice = 500;

    explicit MyFilesPage(AppState &state, QWidget *parent = nullptr);

    const QList<StoredFile> &rows() const { return _rows; }
    const QList<qint64> &selection() const { return _selection; }
    bool loading() const { return _loading; }
    bool more() const { return _more; }

    // The ids in slices of at most kDeleteSlice, in their order: one request each.
    static QList<QList<qint64>> deletionSlices(const QList<qint64> &ids);

    // The title of a stored file: a document's own name from its loaded
    // message when its conversation is not locked, else the kind's name.
    static QString title(const AppState &state, const StoredFile &file);

private:
    MyFilesPage(AppState &state, QLabel *title, SettingsColumn *column, QToolButton *all, QToolButton *remove,
                QWidget *parent);
    void rebuild();
    QList<QWidget *> content();
    QWidget *fileRow(const StoredFile &file);
    QWidget *downloadButton(const StoredFile &file);
    QWidget *selector(const QString &name, const QString &icon, const QString &titleKey, const QStringList &values,
                      const QStringList &labelKeys, const QString &current);
    void toggle(qint64 id);
    void selectAll();
    qint64 pickedBytes() const;
    QString text(const QString &key, const l10n::Params &params = {}) const;

    QCoro::Task<> _load(bool reset);
    QCoro::Task<> _pick(QString name, QString title, QStringList values, QStringList labels, QString current);
    QCoro::Task<> _delete();
    QCoro::Task<> _download(StoredFile file);

    AppState &_state;
    SettingsColumn *_column;
    QLabel *_title;
    QToolButton *_all;
    QToolButton *_remove;
    QList<StoredFile> _rows;
    QList<qint64> _selection;
    QSet<qint64> _downloading;
    QSet<qint64> _saved;
    QSet<qint64> _unreachable;
    QString _sort = QStringLiteral("size");
    QString _kind;
    bool _loading = true;
    bool _more = false;
    std::optional<QString> _error;
};
