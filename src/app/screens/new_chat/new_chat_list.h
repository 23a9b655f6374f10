#pragma once

#include "screens/new_chat/new_chat_lines.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

class ChatAvatarPictures;

// The lines of the new-chat list. A rebuild with the same lines in the same
// order reports the rows that changed (presence, names); other rebuilds (a
// search, a contact added or removed) replace the whole list.
class NewChatModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setLines(QList<NewChatLine> lines);
    const QList<NewChatLine> &lines() const { return _lines; }
    const NewChatLine &line(int row) const { return _lines.at(row); }
    int rowOf(const QString &key) const;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_lines.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<NewChatLine> _lines;
    QHash<QString, int> _rows;
};

// Paints the lines: action and contact rows on cards, titles, the empty note.
// The height of each line is its extent, given in advance.
class NewChatDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setPictures(ChatAvatarPictures *pictures);
    void setTextScale(qreal scale) { _scale = scale; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintCard(QPainter &painter, const QRect &box, const NewChatLine &line, bool hovered, bool focused) const;
    QPixmap avatar(const UserInfo &user) const;
    QPixmap badgePill(const QString &badge) const;

    mutable QHash<QString, QPixmap> _drawn;  // avatars and badge pills, by look
    QPointer<ChatAvatarPictures> _pictures;
    qreal _scale = 1.0;
};

// The list view of the lines: a click, Enter, Space or a screen reader's
// press activates a row (`lineActivated`); it scrolls by pixels.
class NewChatList : public QListView {
    Q_OBJECT
public:
    explicit NewChatList(NewChatModel *model, QWidget *parent = nullptr);

    NewChatModel *lines() const { return static_cast<NewChatModel *>(model()); }
    // Room kept free below the last line.
    void setBottomInset(int inset) { setViewportMargins(0, 0, 0, inset); }
    void activateRow(int row);
    void focusRow(int row);

Q_SIGNALS:
    void lineActivated(const NewChatLine &line);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
