/*
 * Finds the members who can still be rung into a running group call and builds the card that
 * offers them. The card keeps no selection of its own: the ticks come from the selection passed
 * in, and clicks leave through the callbacks. To show a changed selection the caller has to make a
 * new card.
 */
#include "calls/ui/call_invite.h"

#include "calls/ui/call_card.h"
#include "l10n/l10n.h"
#include "toolkit/theme.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QVBoxLayout>

QList<Member> inviteCandidates(const Conversation &conversation, qint64 me, const QList<qint64> &participants) {
    QList<Member> candidates;
    for (const Member &member : conversation.activeMembers())
        if (member.userId != me && !participants.contains(member.userId))
            candidates.append(member);
    return candidates;
}

QWidget *makeInviteCard(const QLocale &locale, const QList<Member> &candidates, int freePlaces,
                        const QList<qint64> &selection, InviteCardActions actions) {
    const QString body = candidates.isEmpty()
                             ? l10n::tr(locale, QStringLiteral("call_group_nobody"))
                             : l10n::tr(locale, QStringLiteral("call_group_choose_body"),
                                        {{QStringLiteral("n"), QString::number(freePlaces)}});
    auto *card = new CallCard(l10n::tr(locale, QStringLiteral("call_group_add_title")), body);
    card->setObjectName(QStringLiteral("call-invite-card"));
    if (!candidates.isEmpty()) {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Member &member : candidates) {
            // The username stands in for an empty display name, so a row has something to read.
            const QString name = member.displayName.isEmpty() ? member.username : member.displayName;
            auto *row = new QCheckBox(name, list);
            row->setObjectName(QStringLiteral("call-invite-%1").arg(member.userId));
            row->setChecked(selection.contains(member.userId));
            row->setMinimumHeight(36);
            // The callback and the id are copied into the row's handler, since the loop variable
            // and the actions parameter are gone by the time of a click.
            QObject::connect(row, &QCheckBox::clicked, card,
                             [onToggle = actions.onToggle, id = member.userId] { onToggle(id); });
            rows->addWidget(row);
        }
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("call-invite-list"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        // Cleared only after setWidget(), which switches the widget's background filling on.
        list->setAutoFillBackground(false);
        // Short lists show whole, longer ones scroll: at the minimum of 36 a row, five rows take
        // 180, while eight would need 288 and get 260.
        scroll->setFixedHeight(std::min(260, list->sizeHint().height()));
        card->addMiddle(scroll);
    }
    // The ring choice depends on the selection alone, so the first tick brings it and the last one
    // cleared removes it.
    if (!selection.isEmpty())
        card->addChoice(QStringLiteral("call-group-ring"), l10n::tr(locale, QStringLiteral("call_group_ring")),
                        CallCard::Choice::main, std::move(actions.onRing));
    card->addChoice(QStringLiteral("call-card-cancel"), l10n::tr(locale, QStringLiteral("cancel")),
                    CallCard::Choice::plain, std::move(actions.onCancel));
    return card;
}
